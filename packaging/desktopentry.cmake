# Used by the install step: writes a desktop entry from its template, its Exec naming the program where
# this install puts it (the prefix in force when installing, which `cmake --install --prefix` may change).

# `path` as one argument of a desktop entry's Exec key. Quoted, the characters that stay special inside
# the quotes escaped and '%' doubled (a field code otherwise); then the key file's own escaping of the
# backslash, which readers undo before the quoting.
function(vexa_desktop_exec_argument out path)
    string(REPLACE "\\" "\\\\" _arg "${path}")
    string(REPLACE "\"" "\\\"" _arg "${_arg}")
    string(REPLACE "`" "\\`" _arg "${_arg}")
    string(REPLACE "$" "\\$" _arg "${_arg}")
    string(REPLACE "%" "%%" _arg "${_arg}")
    string(REPLACE "\\" "\\\\" _arg "\"${_arg}\"")
    set(${out} "${_arg}" PARENT_SCOPE)
endfunction()

function(vexa_write_desktop_entry template output program)
    vexa_desktop_exec_argument(VEXA_EXEC "${program}")
    configure_file("${template}" "${output}" @ONLY)
endfunction()
