# Line 3
package require tool
camera thecamera {
     param_fov_region {rectangle 0 0 639 479 0.00 0.00 0.00} 
     param_exposure 120
}
blob Blob1 {
     result_success 1
     result_areas {
          0
          0
     }
     param_label {"say \"hi\" \173x\175 \$y \[z\]\n"}
     param_color_probes {
          {
               roi {circle 10 20 4 4 10.50 20.00 0.00} 
               color_tolerance {0, 0, 0}
               average_color {0, 0, 0}
          }
     }
}
test Test1 {
     param_input1 Blob1
     param_condition_list1 {
          result_text {0 3
               "\001\377\173\175"
               ""
          0}
          result_success {0 1 0.000000 0.000000 0 0 0.000000 0.000000}
     }
     param_condition2 {
          result_average {0 0       0       0 0 0       0      }
     }
}
while {1} {
     thecamera snap
     Blob1 run
}
}
set after 1
