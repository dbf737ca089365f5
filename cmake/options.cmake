# Compiler and linker settings that hold for every target.

option(BUILD_TESTING "Build the tests" ON)
option(VANTREL_FUZZ "Link the fuzz targets with libFuzzer (needs clang)" OFF)
set(VANTREL_SANITIZE "" CACHE STRING "Sanitizers to build with, as for -fsanitize=")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1")

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()

if(VANTREL_SANITIZE)
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1")
    add_compile_options(-fsanitize=${VANTREL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${VANTREL_SANITIZE})
endif()
if(VANTREL_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(WIN32)
    enable_language(RC)
    add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
    add_link_options(-static)
endif()

# GCC 12 sees overlaps and overflows that are not there once std::string and std::vector are inlined.
set(VANTREL_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wformat=2 -Werror
    -Wno-missing-field-initializers
    "$<$<CXX_COMPILER_ID:GNU>:-Wno-restrict;-Wno-stringop-overflow;-Wno-stringop-overread>")

# bin/ is laid out as the product is installed; programs that only tests use go to testbin/.
set(VANTREL_BIN ${PROJECT_BINARY_DIR}/bin)
set(VANTREL_TESTBIN ${PROJECT_BINARY_DIR}/testbin)

# Debian's modules belong to Debian's interpreter, which need not be the one on the path.
set(VANTREL_PYTHON /usr/bin/python3 CACHE FILEPATH "The Python that runs the tools and tests")
