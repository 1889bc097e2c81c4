# The remote-command end-to-end inspection: every trigger takes an image
# of the sample scene; a blob tool counts the left disc, a coordinate, a
# math and a string tool hold user constants the terminal reads and sets
# (names begin with an underscore, as a terminal names them),
# and the communication tool writes its record to the remote command channel.
# A communication tool refused for its port list comes first: it takes no
# number, so the terminal reads the record as communication tool 1.
camera cam {
    param_exposure 1000
    param_gain 0
}
blob _left {
    param_region {rectangle 0 180 319 329 0 0 0}
    param_blob_type bright_blobs
    param_threshold 128
}
coordinate _spot {
    param_coordinate_x {{USERCONST c 12.5 n}}
    param_coordinate_y {{USERCONST c 3 n}}
    param_coordinate_angle {{USERCONST c -45 n}}
}
math _plus {
    param_inputs {{USERCONST c 2.5 n} {_left result_num_blobs 1 n}}
    param_operation add
}
str _label {
    param_operand_1 {USERCONST userconst abc}
    param_operand_2 {USERCONST userconst def}
    param_operation append_string
}
catch {comm _refused {param_port {COM1} param_output_list {_left {result_num_blobs}}}}
comm _out {
    param_port {rcc}
    param_output_list {_left {result_num_blobs} _plus {result_output} _label {result_output_string}}
}
inspmgr theinspmgr {
    result_pass_count 0
}
while {[cam]} {
    _left; _spot; _plus; _label; _out
    if {![theinspmgr]} break
}
