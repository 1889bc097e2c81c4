# The sample inspection. Every trigger edge takes an image; the test tool
# passes while input pin 0 is on at the trigger; the inspection manager
# command then drives the pass output (pin 1) and the pass LED, or the fail
# output (pin 2) and the fail LED, and counts the verdict.
camera cam
test check {
     param_input1 signal_input1
     param_bool_op AND
     param_contribute true
}
inspmgr theinspmgr {
     result_inspection_success 0
     result_pass_count 0
     result_fail_count 0
}
while {[cam]} {
     check
     if {![theinspmgr]} {
          break
     }
}
