# pixmora_add_test(<name> SOURCES ... LIBS ... [QT] [LABELS ...])
#   A GoogleTest executable registered with CTest. QT gives it a main() that creates a
#   QApplication on the offscreen platform. The label "tsan" marks tests that exercise
#   cross-thread handoffs; they are built and run again in the ThreadSanitizer build.
function(pixmora_add_test name)
    cmake_parse_arguments(T "QT" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    if(T_QT)
        target_link_libraries(${name} PRIVATE ${T_LIBS} pixmora_test_qt_main GTest::gtest GTest::gmock)
    else()
        target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        PIXMORA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        PIXMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PIXMORA_CAPTURE=synthetic"
        TIMEOUT 600)
    add_dependencies(pixmora_all_tests ${name})
    if("tsan" IN_LIST T_LABELS)
        add_dependencies(pixmora_tsan_tests ${name})
    endif()
endfunction()

# pixmora_add_fuzzer(<name> SOURCES ... LIBS ... CORPUS <dir>)
#   A libFuzzer target (LLVMFuzzerTestOneInput). With PIXMORA_FUZZ it is linked with libFuzzer and
#   CTest runs it for PIXMORA_FUZZ_SECONDS, starting from the corpus; without it a small driver
#   replays every file of the corpus, so the seeds run in every build.
function(pixmora_add_fuzzer name)
    cmake_parse_arguments(F "QT" "CORPUS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    set(env "QT_QPA_PLATFORM=offscreen")
    if(PIXMORA_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
        file(MAKE_DIRECTORY ${scratch})
        add_test(NAME ${name} COMMAND ${name} ${scratch} ${F_CORPUS}
                 -max_total_time=${PIXMORA_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=20)
    else()
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
        add_test(NAME ${name} COMMAND ${name} ${F_CORPUS})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "fuzz" ENVIRONMENT "${env}" TIMEOUT 900)
    add_dependencies(pixmora_all_tests ${name})
endfunction()

# pixmora_add_simd_sources(<target> [AVX2 <files>...] [AVX512 <files>...])
#   The per-instruction-set kernel files of one kernel family (mylib/simd_choice.h). Each file is
#   compiled with its own flags only, so the rest of the target runs on any x86-64 CPU; the kernels
#   run only after a CPU check. The target gets PIXMORA_SIMD_AVX2 / PIXMORA_SIMD_AVX512 for the
#   levels it builds. Nothing is added when PIXMORA_ENABLE_SIMD is off or the target is not x86-64.
set(PIXMORA_AVX2_FLAGS -mavx2)
set(PIXMORA_AVX512_FLAGS -mavx2 -mavx512f -mavx512bw -mavx512vbmi
    # GCC 12 warns falsely inside its own AVX-512 intrinsics (_mm512_undefined_epi32).
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
function(pixmora_add_simd_sources target)
    cmake_parse_arguments(S "" "" "AVX2;AVX512" ${ARGN})
    if(NOT PIXMORA_ENABLE_SIMD OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        return()
    endif()
    foreach(isa AVX2 AVX512)
        if(S_${isa})
            target_sources(${target} PRIVATE ${S_${isa}})
            set_source_files_properties(${S_${isa}} PROPERTIES
                COMPILE_OPTIONS "${PIXMORA_${isa}_FLAGS}")
            target_compile_definitions(${target} PRIVATE PIXMORA_SIMD_${isa}=1)
        endif()
    endforeach()
endfunction()
