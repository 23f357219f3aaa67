# Turns the facts set at the top of CMakeLists.txt (the project's name and
# version, VXRTUNE_MODELS, VXRTUNE_TOOL_SIZES, VXRTUNE_SETTINGS_APPLICATION)
# into what the rest reads:
#   VXRTUNE_GENERATED_DIR/vxrtune_facts.h   the program, the tests and the
#                                           Windows resource script
#   <build>/vxrtune_facts.json              the Python checks, the benchmark
#                                           and the release scripts, which
#                                           are handed the build folder
#   VXRTUNE_TOOL_SIZE_<model>               the padding of the demo tools

list(LENGTH VXRTUNE_MODELS vxrtune_model_count)
list(LENGTH VXRTUNE_TOOL_SIZES vxrtune_size_count)
# The window has six model buttons.
if(NOT vxrtune_model_count EQUAL 6 OR NOT vxrtune_size_count EQUAL 6)
    message(FATAL_ERROR "VXRTUNE_MODELS and VXRTUNE_TOOL_SIZES must name six models and six sizes, "
        "not ${vxrtune_model_count} and ${vxrtune_size_count}")
endif()

set(VXRTUNE_VERSION_LABEL "V${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH}")
set(VXRTUNE_RELEASE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(VXRTUNE_SETTINGS_ORGANISATION "${PROJECT_NAME} ${VXRTUNE_VERSION_LABEL}")

set(VXRTUNE_MODEL_DEFINES "")
set(VXRTUNE_MODELS_JSON "")
set(VXRTUNE_TOOL_SIZES_JSON "")
foreach(index RANGE 5)
    list(GET VXRTUNE_MODELS ${index} model)
    list(GET VXRTUNE_TOOL_SIZES ${index} size)
    math(EXPR number "${index} + 1")
    string(APPEND VXRTUNE_MODEL_DEFINES "#define VXRTUNE_MODEL_${number} \"${model}\"\n")
    if(index GREATER 0)
        string(APPEND VXRTUNE_MODELS_JSON ", ")
        string(APPEND VXRTUNE_TOOL_SIZES_JSON ", ")
    endif()
    string(APPEND VXRTUNE_MODELS_JSON "\"${model}\"")
    string(APPEND VXRTUNE_TOOL_SIZES_JSON "\"${model}\": ${size}")
    set(VXRTUNE_TOOL_SIZE_${model} ${size})
endforeach()

set(VXRTUNE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vxrtune_facts.h.in ${VXRTUNE_GENERATED_DIR}/vxrtune_facts.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vxrtune_facts.json.in ${CMAKE_BINARY_DIR}/vxrtune_facts.json @ONLY)
