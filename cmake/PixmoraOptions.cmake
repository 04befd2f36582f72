# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)

if(PIXMORA_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(PIXMORA_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT PIXMORA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "PIXMORA_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(PIXMORA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "PIXMORA_FUZZ needs clang (libFuzzer)")
    endif()
    # Coverage feedback from every library a fuzz target links, not only from the target itself.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
