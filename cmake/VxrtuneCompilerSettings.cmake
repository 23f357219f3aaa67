# What every target of the project is compiled with, in one place:
#   - C++17 without compiler extensions;
#   - the warnings (-Wall -Wextra -pedantic; -Werror with VXRTUNE_WERROR);
#   - the toolkit's hygiene defines (below), which turn implicit conversions
#     between text and bytes, implicit URLs from strings, Q_FOREACH and
#     narrowing signal-to-slot connections into compile errors;
#   - Windows 7 as the oldest system, the sanitizers when asked for, the mark
#     of a static toolkit, and the folder of the generated headers.
#
# The top CMakeLists.txt calls vxrtune_apply_compiler_settings() once, after
# every folder has been added: it walks the project's folders and applies the
# settings to each target that compiles code, so that a new target gets them
# without anyone remembering to ask.
#
# A target whose code is not ready for one of the hygiene defines leaves it
# off, with the reason beside the call:
#   vxrtune_leave_off_hygiene(<target> <define>...)

set(VXRTUNE_HYGIENE_DEFINES
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_NO_FOREACH
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_STRICT_ITERATORS)

function(vxrtune_leave_off_hygiene target)
    set_property(TARGET ${target} APPEND PROPERTY VXRTUNE_HYGIENE_LEFT_OFF ${ARGN})
endfunction()

function(vxrtune_apply_target_settings target)
    set_target_properties(${target} PROPERTIES
        CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
    target_include_directories(${target} PRIVATE ${VXRTUNE_GENERATED_DIR})
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -pedantic>
        $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:${VXRTUNE_WERROR}>>:-Werror>)

    set(defines ${VXRTUNE_HYGIENE_DEFINES})
    get_target_property(left_off ${target} VXRTUNE_HYGIENE_LEFT_OFF)
    if(left_off)
        list(REMOVE_ITEM defines ${left_off})
    endif()
    target_compile_definitions(${target} PRIVATE ${defines})

    # mingw-w64's headers default to a newer Windows than 7, the oldest the
    # programs run on, and would let the runtime or our code import functions
    # Windows 7 lacks (the program then dies at load). The static toolkit's
    # own build configuration (qt_build_config.prf) sets 0x0601 too.
    if(WIN32)
        target_compile_definitions(${target} PRIVATE WINVER=0x0601 _WIN32_WINNT=0x0601)
        # The linker writes its clock into the PE header, so two builds of one
        # source would differ (and the demo tools' digests in the bundle with
        # them); Windows' loader does not read it.
        target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
    endif()
    if(VXRTUNE_STATIC_QT)
        target_compile_definitions(${target} PRIVATE VXRTUNE_STATIC_QT)
    endif()
    if(VXRTUNE_SANITIZE)
        target_compile_options(${target} PRIVATE
            -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# Every target that compiles code, in dir and the folders below it: the
# project's own and those the toolkit's functions add (the bundle's object).
function(vxrtune_apply_compiler_settings dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            vxrtune_apply_target_settings(${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        vxrtune_apply_compiler_settings(${subdir})
    endforeach()
endfunction()
