set v a\{b
	# }
# ablob Hidden {
# b \
blob Hidden {
set w 1 ;# }
set q "first
	  second"
set c x \

blob Blob1 {result_success 1}
test Test1 {
     param_input1 Blob1
     result_text "one
  two"
     result_areas {
          1}}
while {1} {
     # {
	# }
     Blob1 run
}
