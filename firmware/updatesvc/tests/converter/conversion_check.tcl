# Checks converted inspection scripts as the sensor's interpreter reads them.
# Arguments: pairs of files, the original script and its converted copy. For
# each pair prints "ok <copy>" when the copy holds the original's bytes and is
# a complete Tcl script, else "differs <copy>" or "incomplete <copy>".
proc readBinary {path} {
    set channel [open $path rb]
    set bytes [read $channel]
    close $channel
    return $bytes
}

foreach {original copy} $argv {
    set expected [readBinary $original]
    set converted [readBinary $copy]
    if {$converted ne $expected} {
        puts "differs [file tail $copy]"
    } elseif {![info complete [encoding convertfrom utf-8 $converted]]} {
        puts "incomplete [file tail $copy]"
    } else {
        puts "ok [file tail $copy]"
    }
}
