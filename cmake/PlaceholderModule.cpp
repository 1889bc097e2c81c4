// A firmware module that is not built yet: an empty shared object, so that
// the module loader finds every module of its list on flash.
