# Line 3
package require tool
camera thecamera {
     param_fov_region {rectangle 0 0 639 479 0.00 0.00 0.00} 
     param_exposure 120
}
blob Blob1 {
     result_success 1
}
test Test1 {
     param_input1 Blob1
}
while {1} {
     thecamera snap
     Blob1 run
}
