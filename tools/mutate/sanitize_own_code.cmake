# Included by the mutation run's sanitised build (CMAKE_PROJECT_INCLUDE): AddressSanitizer, the
# array-bounds check and the standard library's index checks (std::array and std::vector, whose
# neighbouring members a plain sanitizer cannot tell apart) on the project's own code only, that is
# the plug-in's sources and the unit tests. The framework's modules compile as in a plain build (so the compiler cache has them from
# one), which saves the hour a fully sanitised build takes on a busy two-core machine. A mutant's
# fault is in the project's code, which is instrumented; heap blocks get their guard zones from the
# sanitizer's allocator whoever allocates them.
include_guard(GLOBAL)
if(NOT PROJECT_NAME STREQUAL "Tessaran")
    return()
endif()

# Only the unit tests link in this build: the plug-in's other targets would need the sanitizer's
# runtime too.
function(tessaran_sanitize_sources target pattern)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    list(TRANSFORM sources PREPEND "${dir}/" REGEX "^[^/]")
    list(FILTER sources INCLUDE REGEX "${pattern}")
    set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                 -fsanitize=address,bounds -fno-omit-frame-pointer -fno-sanitize-recover=all -D_GLIBCXX_ASSERTIONS)
endfunction()

function(tessaran_sanitize_own_code)
    tessaran_sanitize_sources(Tessaran "^${CMAKE_SOURCE_DIR}/source/.*\\.cpp$")
    tessaran_sanitize_sources(tessaran_tests "\\.cpp$")
    target_link_options(tessaran_tests PRIVATE -fsanitize=address,bounds)
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tessaran_sanitize_own_code)
