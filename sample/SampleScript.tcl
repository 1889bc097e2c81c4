# The sample inspection. Every trigger edge takes an image (the sample
# images show one scene at two places; the imager at its reference exposure
# keeps their levels); the locate tool finds the top band's
# edge and moves the grey and edge tools' regions with it; two blob tools
# find the discs and the measure tool the distance between them. The test
# tool passes while input pin 0 is on at the trigger and the tools found
# what the scene holds; the inspection manager command then drives the pass
# output (pin 1) and the pass LED, or the fail output (pin 2) and the fail
# LED, and counts the verdict.
camera cam {
     param_exposure 1000
     param_gain 0
}
locate finder {
     param_start_point {200 30}
     param_end_point {630 30}
     param_roi_width 5
     param_detection_value 120
     param_edge_type dark_to_bright_edge
     param_reference_point {430 30}
}
avggray level {
     param_region {rectangle 110 90 169 119 0 0 0}
     param_rotation_type relative
     param_rotation_tool finder
}
blob left {
     param_region {rectangle 0 180 319 329 0 0 0}
     param_blob_type bright_blobs
     param_threshold 128
}
blob right {
     param_region {rectangle 320 180 639 329 0 0 0}
     param_blob_type bright_blobs
     param_threshold 128
}
measure span {
     param_input1 left
     param_input2 right
}
edge rim {
     param_start_point {80 250}
     param_end_point {230 250}
     param_roi_width 5
     param_detection_type absolute
     param_detection_value 120
     param_rotation_type relative
     param_rotation_tool finder
}
test check {
     param_input1 signal_input1
     param_input2 level
     param_condition2 {result_average {1 170 190 0 0}}
     param_input3 left
     param_condition3 {result_num_blobs {1 1 1 0 0}}
     param_input4 rim
     param_condition4 {result_total_edge_count {1 2 2 0 0}}
     param_bool_op AND
     param_contribute true
}
inspmgr theinspmgr {
     result_inspection_success 0
     result_pass_count 0
     result_fail_count 0
}
while {[cam]} {
     finder
     level
     left
     right
     span
     rim
     check
     if {![theinspmgr]} {
          break
     }
}
