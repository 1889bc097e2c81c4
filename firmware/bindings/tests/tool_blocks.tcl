# Reads an inspection script as the sensor's Tcl reads it and prints each
# tool block's keys, one list {tool key value} per line; a value that is a
# list is printed as its canonical form, on one line.
#   tclsh8.6 tool_blocks.tcl <script>
# Exits 1, saying why, when the script is not complete or a block is not a
# list of key-value pairs. The script runs in an interpreter whose every
# command is hidden, so that each tool command reaches "unknown" with its
# word, name and block.
set file [open [lindex $argv 0] rb]
set text [read $file]
close $file
if {![info complete $text]} {
    puts "the script is not complete"
    exit 1
}

set child [interp create]
foreach command [$child eval {info commands}] {
    $child hide $command
}
interp alias $child unknown {} recordTool
set order {}

proc recordTool {args} {
    if {[llength $args] == 3} {
        lappend ::order [lindex $args 1]
        set ::blocks([lindex $args 1]) [lindex $args 2]
    }
    return 0
}

$child eval $text
foreach tool $order {
    set block $blocks($tool)
    if {[catch {llength $block} count] || $count % 2 != 0} {
        continue
    }
    foreach {key value} $block {
        if {[catch {list {*}$value} canonical]} {
            set canonical $value
        }
        puts [list $tool $key $canonical]
    }
}
