// A module with nothing in it, standing in for a firmware module.
