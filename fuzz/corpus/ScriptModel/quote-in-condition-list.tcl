test T{
param_condition_list1 { "
#}}