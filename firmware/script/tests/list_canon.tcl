# A value as nested lists, for comparing values that Tcl reads alike: a
# single element that is itself a list is unwrapped, a word that is no list
# stays raw.
proc canon {value} {
    if {[catch {llength $value} count]} {
        return [list raw $value]
    }
    if {$count == 1} {
        set element [lindex $value 0]
        if {$element eq $value} {
            return [list leaf $value]
        }
        return [canon $element]
    }
    set elements {}
    foreach element $value {
        lappend elements [canon $element]
    }
    return [list list $elements]
}
