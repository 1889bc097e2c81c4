# What inspection scripts mean to Tcl, compared before and after edits.
#   tclsh8.6 script_meaning.tcl <records file> <tool word>...
# Each line of the records file is: a label, then in hex the script before,
# the script after, and, for an edit, a script holding only the reference
# tool "Ref" with the edited key as the setter writes it, the tool name and
# the key ("-" for no edit). The script after must hold the commands of the
# script before, with the key set in the first block of that tool to the
# value it has in the reference. One line is printed per record: "ok label",
# or "bad label" with the expected and the actual meaning.
#
# A script is run in an interpreter whose every command is hidden, so each
# command reaches "unknown" with its words substituted as Tcl reads them:
# a tool command gives its body as a dictionary (the last value of a key
# wins, as for the tools), a while loop the commands of its body, any other
# command its words. Values compare as nested lists (the writer may change
# the blanks between elements), except texts starting with "~", which
# compare byte for byte.

source [file join [file dirname [info script]] list_canon.tcl]

set toolWords [lrange $argv 1 end]
set child [interp create]
foreach command [$child eval {info commands}] {
    $child hide $command
}
interp alias $child unknown {} recordCommand

proc canonValue {value} {
    if {[string index $value 0] eq "~"} {
        return [list text $value]
    }
    return [canon $value]
}

proc sortedDict {dictionary} {
    set sorted {}
    foreach key [lsort [dict keys $dictionary]] {
        lappend sorted $key [dict get $dictionary $key]
    }
    return $sorted
}

proc canonBody {body} {
    if {[catch {dict create {*}$body} dictionary]} {
        return [list invalid $body]
    }
    dict for {key value} $dictionary {
        dict set dictionary $key [canonValue $value]
    }
    return [sortedDict $dictionary]
}

proc recordCommand {args} {
    lassign $args word name body
    if {[llength $args] == 3 && $word in $::toolWords} {
        lappend ::recorded [list tool $word $name [canonBody $body]]
    } elseif {[llength $args] == 3 && $word eq "while"} {
        set outer $::recorded
        lappend outer [list while $name [meaning $body]]
        set ::recorded $outer
    } else {
        lappend ::recorded [list command {*}$args]
    }
    return {}
}

proc meaning {script} {
    set ::recorded {}
    if {[catch {$::child eval $script} message]} {
        lappend ::recorded [list error $message]
    }
    return $::recorded
}

proc withEdit {commands tool key value} {
    set edited {}
    set done 0
    foreach command $commands {
        if {!$done && [lindex $command 0] eq "tool" && [lindex $command 2] eq $tool} {
            set body [lindex $command 3]
            dict set body $key $value
            lset command 3 [sortedDict $body]
            set done 1
        }
        lappend edited $command
    }
    return $edited
}

proc text {hex} {
    return [encoding convertfrom iso8859-1 [binary decode hex $hex]]
}

set records [open [lindex $argv 0] rb]
while {[gets $records line] >= 0} {
    lassign $line label before after reference tool key
    set expected [meaning [text $before]]
    if {$reference ne "-"} {
        set value [dict get [lindex [meaning [text $reference]] 0 3] [text $key]]
        set expected [withEdit $expected [text $tool] [text $key] $value]
    }
    set actual [meaning [text $after]]
    if {$actual eq $expected} {
        puts "ok $label"
    } else {
        puts "bad $label"
        puts "expected $expected"
        puts "actual $actual"
    }
}
close $records
