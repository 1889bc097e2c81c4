# Every tool type in one inspection on one scene (lmsx-all-tools-root draws
# it): a locate tool finds the edge of the top band 50 pixels right of where
# it was taught and moves the grey, colour and edge tools' regions by that;
# the others look where they were placed. One trigger runs the tools once,
# the communication tool sends one record of their results to TCP port ip1,
# and the inspection ends, which writes every result back into the script.
# The imager at its reference exposure and no gain shows the scene's levels
# as they were drawn.
camera cam {
    param_exposure 1000
    param_gain 0
}
locate finder {
    param_start_point {300 20}
    param_end_point {630 20}
    param_roi_width 5
    param_detection_value 120
    param_edge_type dark_to_bright_edge
    param_reference_point {400 20}
    result_success 0
    result_edge_location_point {0.00 0.00}
}
avggray level {
    param_region {rectangle 60 80 119 109 0 0 0}
    param_rotation_type relative
    param_rotation_tool finder
    result_success 0
    result_average 0
}
averagecolor shade {
    param_region {rectangle 160 80 219 109 0 0 0}
    param_color_space rgbi
    param_rotation_type relative
    param_rotation_tool finder
    result_success 0
    result_red_average 0
    result_green_average 0
    result_blue_average 0
}
colormatch hue {
    param_region {rectangle 310 80 369 109 0 0 0}
    param_match_percent_threshold 80
    result_success 0
    result_match_percent 0
}
blob left {
    param_region {rectangle 0 140 269 259 0 0 0}
    param_blob_type bright_blobs
    param_threshold 128
    result_success 0
    result_num_blobs 0
    result_largest_blob_area 0
    result_largest_blob_location {0.00 0.00}
}
blob right {
    param_region {rectangle 270 140 539 259 0 0 0}
    param_blob_type bright_blobs
    param_threshold 128
    result_success 0
    result_largest_blob_location {0.00 0.00}
}
edge rim {
    param_start_point {10 200}
    param_end_point {140 200}
    param_roi_width 5
    param_detection_type absolute
    param_detection_value 120
    param_rotation_type relative
    param_rotation_tool finder
    result_success 0
    result_total_edge_count 0
    result_edge_locations {}
}
object bar {
    param_start_point {380 200}
    param_end_point {460 200}
    param_roi_width 5
    param_detection_type absolute
    param_detection_value 120
    param_object_type bright_object
    result_success 0
    result_bright_object_count 0
    result_max_bright_object_width 0
}
bead seam {
    param_roi_clicks {{100 430} {400 430}}
    param_roi_span 60
    param_sample_rate 1
    param_min_width_allowed 6
    param_max_width_allowed 16
    param_bead_color dark_on_light
    param_threshold_type absolute
    param_absolute_threshold 128
    result_success 0
    result_number_of_good_regions 0
    result_average_width_found 0
}
measure span {
    param_input1 left
    param_input2 right
    result_success 0
    result_distance 0
}
coordinate spot {
    param_coordinate_x {{left result_largest_blob_location 1 x}}
    param_coordinate_y {{left result_largest_blob_location 1 y}}
    param_coordinate_angle {{USERCONST c 30 n}}
    result_success 0
    result_coordinate_x 0
    result_coordinate_y 0
}
math plus {
    param_inputs {{level result_average 1 n} {USERCONST c 10 n}}
    param_operation add
    result_success 0
    result_output 0
}
barcode code {
    param_barcode_type {lin_128}
    param_timeout 0
    param_search_region {rectangle 10 275 269 364 0 0 0}
    result_success 0
    result_data_read_from_barcode {}
}
ocr text {
    param_font_library_filename font.bfl
    param_timeout 60000
    param_region {rectangle 340 280 579 343 0 0 0}
    param_thresholding thresholding_fixed
    param_low_threshold_value 0
    param_high_threshold_value 128
    result_success 0
    result_ocr_string {}
}
str label {
    param_operand_1 {text result_ocr_string 0}
    param_operand_2 {code result_data_read_from_barcode 1}
    param_operation append_string
    result_success 0
    result_output_string {}
}
test check {
    param_bool_op AND
    param_input1 level
    param_condition1 {result_average {1 190 210 0 0}}
    param_input2 code
    param_input3 left
    param_condition3 {result_num_blobs {1 1 1 0 0}}
    result_success 0
    result_logical_output 0
}
comm out {
    param_port {ip1}
    param_delimiter ;
    param_output_list {finder {result_edge_location_point} level {result_average}
        shade {result_red_average result_green_average result_blue_average} hue {result_match_percent}
        left {result_num_blobs result_largest_blob_area} seam {result_number_of_good_regions result_average_width_found}
        rim {result_total_edge_count} bar {result_max_bright_object_width} span {result_distance}
        spot {result_coordinate_x result_coordinate_y} plus {result_output} code {result_data_read_from_barcode}
        text {result_ocr_string} label {result_output_string} check {result_success} param_eol}
    result_success 0
}
inspmgr theinspmgr {
    param_max_iterations 1
    result_pass_count 0
}
while {[cam]} {
    finder; level; shade; hue; left; right; rim; bar; seam; span; spot; plus; code; text; label; check; out
    if {![theinspmgr]} break
}
