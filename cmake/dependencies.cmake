# Third-party libraries, as the targets deps::sqlite, deps::tinyxml and deps::gtest.
# Debian packages no MinGW build of them, so for Windows they are compiled from Debian's sources,
# which scripts/setup.sh fetches.

find_package(Threads REQUIRED)

if(DEFINED ENV{XDG_CACHE_HOME})
    set(user_cache $ENV{XDG_CACHE_HOME})
else()
    set(user_cache $ENV{HOME}/.cache)
endif()
set(VANTREL_SOURCES ${user_cache}/vantrel/sources CACHE PATH "Where the SQLite and TinyXML sources lie")

if(WIN32)
    if(NOT EXISTS ${VANTREL_SOURCES}/sqlite/sqlite3.c)
        message(FATAL_ERROR "The SQLite and TinyXML sources are missing: run scripts/setup.sh windows")
    endif()
    add_library(sqlite STATIC ${VANTREL_SOURCES}/sqlite/sqlite3.c)
    target_include_directories(sqlite SYSTEM PUBLIC ${VANTREL_SOURCES}/sqlite)
    target_compile_definitions(sqlite PRIVATE SQLITE_OMIT_LOAD_EXTENSION)
    target_compile_options(sqlite PRIVATE -w)

    file(GLOB tinyxml_sources ${VANTREL_SOURCES}/tinyxml/tiny*.cpp)
    add_library(tinyxml STATIC ${tinyxml_sources})
    target_include_directories(tinyxml SYSTEM PUBLIC ${VANTREL_SOURCES}/tinyxml)
    target_compile_options(tinyxml PRIVATE -w)
else()
    find_package(SQLite3 REQUIRED)
    add_library(sqlite INTERFACE)
    target_link_libraries(sqlite INTERFACE SQLite::SQLite3)

    find_library(TINYXML_LIBRARY tinyxml REQUIRED)
    add_library(tinyxml INTERFACE)
    target_link_libraries(tinyxml INTERFACE ${TINYXML_LIBRARY})
endif()
add_library(deps::sqlite ALIAS sqlite)
add_library(deps::tinyxml ALIAS tinyxml)

if(BUILD_TESTING)
    # Compiled here for every preset, so that the sanitizers see inside it too.
    set(googletest /usr/src/googletest)
    add_library(gtest STATIC
        ${googletest}/googletest/src/gtest-all.cc
        ${googletest}/googlemock/src/gmock-all.cc
        ${googletest}/googlemock/src/gmock_main.cc)
    target_include_directories(gtest SYSTEM
        PUBLIC ${googletest}/googletest/include ${googletest}/googlemock/include
        PRIVATE ${googletest}/googletest ${googletest}/googlemock)
    target_compile_options(gtest PRIVATE -w -O1)
    target_link_libraries(gtest PUBLIC Threads::Threads)
    add_library(deps::gtest ALIAS gtest)
endif()
