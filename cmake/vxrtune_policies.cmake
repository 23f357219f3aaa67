# Turns the administrator's policy table (src/core/policy/policytable.json,
# the one place it is written; tools/release/policy_templates.py makes the
# release's ADMX/ADML templates from the same file) into
# VXRTUNE_GENERATED_DIR/vxrtune_policies.h, by which the launcher reads its
# policies: the registry key, and each value's name, type and range.

set(vxrtune_policy_table ${PROJECT_SOURCE_DIR}/src/core/policy/policytable.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vxrtune_policy_table})
file(READ ${vxrtune_policy_table} vxrtune_policy_json)

string(JSON vxrtune_policy_key GET "${vxrtune_policy_json}" key)
string(REPLACE "\\" "\\\\" VXRTUNE_POLICY_KEY "${vxrtune_policy_key}")
string(JSON vxrtune_policy_count LENGTH "${vxrtune_policy_json}" policies)
math(EXPR vxrtune_policy_last "${vxrtune_policy_count} - 1")
set(VXRTUNE_POLICY_IDS "")
set(VXRTUNE_POLICY_ROWS "")
foreach(index RANGE ${vxrtune_policy_last})
    string(JSON name GET "${vxrtune_policy_json}" policies ${index} name)
    string(JSON type GET "${vxrtune_policy_json}" policies ${index} type)
    if(type STREQUAL "text")
        set(row "{\"${name}\", PolicyType::Text, 0, 0}")
    elseif(type STREQUAL "dword")
        string(JSON minimum GET "${vxrtune_policy_json}" policies ${index} minimum)
        string(JSON maximum GET "${vxrtune_policy_json}" policies ${index} maximum)
        set(row "{\"${name}\", PolicyType::Number, ${minimum}, ${maximum}}")
    else()
        message(FATAL_ERROR "${vxrtune_policy_table}: policy ${name} has the unknown type '${type}'")
    endif()
    string(APPEND VXRTUNE_POLICY_IDS "    ${name},\n")
    string(APPEND VXRTUNE_POLICY_ROWS "    ${row},\n")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/vxrtune_policies.h.in
    ${VXRTUNE_GENERATED_DIR}/vxrtune_policies.h @ONLY)
