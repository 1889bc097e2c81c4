# lmsx_test_costs(<test> <seconds> [<test> <seconds>]...)
#
# Gives the directory's long CTest entries their cost: their time in seconds
# on two cores under the sanitizers. A fresh build folder has no timings of
# its own, and without costs CTest may start the longest entries last and
# leave cores idle while they finish; with them it starts them first. Entries
# the configuration leaves out are passed over.
function(lmsx_test_costs)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name seconds)
    if(TEST ${name})
      set_tests_properties(${name} PROPERTIES COST ${seconds})
    endif()
  endwhile()
endfunction()
