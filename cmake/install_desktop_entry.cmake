# Run while installing, with CMAKE_INSTALL_PREFIX the prefix of this install: writes the menu entry
# with the program's and the data folder's absolute paths and installs it.

# A value of the entry's Exec key is quoted when it holds anything beyond plain path characters;
# inside the quotes ", `, $ and \ take a backslash, % is doubled, and then, as in every string
# value of the entry, each backslash is written twice.
function(bildkranz_exec_value path out)
    string(REPLACE "%" "%%" value "${path}")
    if(value MATCHES "[^A-Za-z0-9/._+%-]")
        string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" value "${value}")
        set(value "\"${value}\"")
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(bildkranz_string_value text out)
    string(REPLACE "\\" "\\\\" value "${text}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

if(CMAKE_INSTALL_PREFIX MATCHES "[\n\r\t]")
    message(FATAL_ERROR "A menu entry cannot name a prefix with a line break or a tab: ${CMAKE_INSTALL_PREFIX}")
endif()
if(CMAKE_INSTALL_PREFIX MATCHES "%")
    message(WARNING "The menu entry writes the % of the prefix as %%, as the desktop entry format asks; "
                    "GLib's launcher looks for the program under the unescaped name and will not start it.")
endif()

# A relative prefix, as `cmake --install --prefix` passes it on, counts from the current folder;
# the install folders are below the prefix unless they were given as absolute paths.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
get_filename_component(bindir "${BILDKRANZ_BINDIR}" ABSOLUTE BASE_DIR "${prefix}")
get_filename_component(data_folder "${BILDKRANZ_DATA_FOLDER}" ABSOLUTE BASE_DIR "${prefix}")
bildkranz_exec_value("${bindir}/bildkranz" BILDKRANZ_EXEC)
bildkranz_string_value("${data_folder}" BILDKRANZ_PATH)

# A folder of its own for each install, so that installs from one build side by side do not meet.
string(RANDOM LENGTH 16 staging_tag)
set(staging "${BILDKRANZ_STAGING}/${staging_tag}")
configure_file("${BILDKRANZ_TEMPLATE}" "${staging}/${BILDKRANZ_APP_ID}.desktop" @ONLY)
file(INSTALL "${staging}/${BILDKRANZ_APP_ID}.desktop"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/${BILDKRANZ_APPLICATIONS}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE_RECURSE "${staging}")
