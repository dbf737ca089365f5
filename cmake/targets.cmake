# The kinds of target that the tree is made of. Each takes SOURCES and LINK lists.

function(_vantrel_configure name)
    cmake_parse_arguments(arg "" "" "SOURCES;LINK" ${ARGN})
    target_sources(${name} PRIVATE ${arg_SOURCES})
    target_link_libraries(${name} PUBLIC ${arg_LINK})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${VANTREL_WARNINGS}>")
endfunction()

function(vantrel_place name folder)
    set_target_properties(${name} PROPERTIES
        PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${folder} LIBRARY_OUTPUT_DIRECTORY ${folder})
endfunction()

# The code of one folder.
function(vantrel_library name)
    add_library(${name} STATIC)
    _vantrel_configure(${name} ${ARGN})
endfunction()

# A program of the product.
function(vantrel_program name)
    add_executable(${name})
    _vantrel_configure(${name} ${ARGN})
    vantrel_place(${name} ${VANTREL_BIN})
endfunction()

# A shared library of the product. What it links stays its own: only its exports are seen outside.
function(vantrel_shared_library name)
    add_library(${name} SHARED)
    _vantrel_configure(${name} ${ARGN})
    vantrel_place(${name} ${VANTREL_BIN})
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "")
    if(NOT WIN32)
        target_link_options(${name} PRIVATE LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/exports.map)
    endif()
endfunction()

# A program that only tests or benchmarks start.
function(vantrel_test_program name)
    add_executable(${name})
    _vantrel_configure(${name} ${ARGN})
    vantrel_place(${name} ${VANTREL_TESTBIN})
endfunction()

# A GoogleTest program. It runs in a network namespace and a scratch folder of its own; on Windows
# under Wine, and there with a screen when DESKTOP is given.
function(vantrel_unit_tests name)
    cmake_parse_arguments(arg "DESKTOP" "" "" ${ARGN})
    vantrel_test_program(${name} ${arg_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE test_support deps::gtest)
    # Test bodies gain nothing from the optimiser and take three times as long to compile with it.
    target_compile_options(${name} PRIVATE $<$<NOT:$<PLATFORM_ID:Windows>>:-O0> $<$<PLATFORM_ID:Windows>:-Og>)
    add_test(NAME ${name} COMMAND_EXPAND_LISTS
        COMMAND ${VANTREL_PYTHON} ${PROJECT_SOURCE_DIR}/tests/isolate.py
                $<$<BOOL:${arg_DESKTOP}>:--desktop> $<TARGET_FILE:${name}> --gtest_brief=1)
endfunction()

# The fuzz target tests/fuzz/<name>.cpp: a libFuzzer program in the fuzz preset, and in the other
# native presets a test that replays tests/fuzz/corpus/<name>/.
add_custom_target(fuzzers)
function(vantrel_fuzzer name)
    if(WIN32)
        return()
    endif()
    vantrel_test_program(fuzz_${name} SOURCES ${name}.cpp ${ARGN})
    add_dependencies(fuzzers fuzz_${name})
    if(VANTREL_FUZZ)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_link_libraries(fuzz_${name} PRIVATE fuzz_replay)
        add_test(NAME fuzz_${name}
            COMMAND ${VANTREL_PYTHON} ${PROJECT_SOURCE_DIR}/tests/isolate.py
                    $<TARGET_FILE:fuzz_${name}> ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    endif()
endfunction()
