# Checks scripts written back by the inspection tasks as Tcl reads them.
#   tclsh8.6 writeback_check.tcl <cases file>
# Each line of the cases file is a Tcl list: a label, the script in hex,
# the tool's name in hex, the keys its block held before the write-back
# (hex, a list), then checks, each a list of kind, key and value (hex):
#   value   the key's value equals the expected one as nested lists (the
#           writer may change the blanks between elements);
#   quoted  the key's value is one quoted word that reads back (lindex) to
#           the expected bytes;
#   element<i>  element i of the key's list is one quoted word that reads
#           back to the expected bytes;
#   absent  the block holds no such key.
# The script must be complete, and its tool block must hold exactly the
# keys it held before: the write-back adds none. One line is printed per
# case: "ok label", or "bad label" and what differed.
#
# The script runs in an interpreter whose every command is hidden, so that
# each tool command reaches "unknown" with its name and body.
source [file join [file dirname [info script]] .. .. script tests list_canon.tcl]

set child [interp create]
foreach command [$child eval {info commands}] {
    $child hide $command
}
interp alias $child unknown {} recordTool

proc recordTool {args} {
    if {[llength $args] == 3} {
        set ::bodies([lindex $args 1]) [lindex $args 2]
    }
    return {}
}

proc text {hex} {
    return [encoding convertfrom iso8859-1 [binary decode hex $hex]]
}

proc check {body kind key expected} {
    set held [dict exists $body $key]
    switch $kind {
        absent {
            if {$held} {
                return "$key is there: [dict get $body $key]"
            }
        }
        value {
            if {!$held} {
                return "$key is missing"
            }
            set actual [dict get $body $key]
            if {[canon $actual] ne [canon $expected]} {
                return "$key: expected {$expected} actual {$actual}"
            }
        }
        quoted {
            if {!$held} {
                return "$key is missing"
            }
            set actual [dict get $body $key]
            if {[catch {llength $actual} count] || $count != 1 || [lindex $actual 0] ne $expected} {
                return "$key: expected quoted {$expected} actual {$actual}"
            }
        }
        default {
            if {![regexp {^element([0-9]+)$} $kind -> index]} {
                return "unknown check $kind"
            }
            if {!$held} {
                return "$key is missing"
            }
            set actual [dict get $body $key]
            if {[catch {lindex [lindex $actual $index] 0} element] || $element ne $expected} {
                return "$key: expected element $index {$expected} actual {$actual}"
            }
        }
    }
    return {}
}

proc runCase {label script tool keys checks} {
    array unset ::bodies
    if {![info complete $script]} {
        return [list "script incomplete"]
    }
    if {[catch {$::child eval $script} message]} {
        return [list "script error: $message"]
    }
    if {![info exists ::bodies($tool)]} {
        return [list "no tool $tool"]
    }
    set body $::bodies($tool)
    if {[catch {dict size $body}]} {
        return [list "body is no dictionary: $body"]
    }
    set problems {}
    if {[lsort [dict keys $body]] ne [lsort $keys]} {
        lappend problems "keys changed: [lsort [dict keys $body]]"
    }
    foreach item $checks {
        lassign $item kind key expected
        set problem [check $body $kind [text $key] [text $expected]]
        if {$problem ne {}} {
            lappend problems $problem
        }
    }
    return $problems
}

set cases [open [lindex $argv 0] rb]
while {[gets $cases line] >= 0} {
    lassign $line label script tool keys checks
    set keyList {}
    foreach key [text $keys] {
        lappend keyList $key
    }
    set problems [runCase $label [text $script] [text $tool] $keyList $checks]
    if {[llength $problems] == 0} {
        puts "ok $label"
    } else {
        puts "bad $label"
        foreach problem $problems {
            puts "  $problem"
        }
    }
}
close $cases
