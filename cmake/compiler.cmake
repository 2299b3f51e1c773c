# Compiler branches, in one place.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

if(MSVC)
  add_compile_options(/W4 /permissive-)
  add_compile_definitions(_CRT_SECURE_NO_WARNINGS)
else()
  # "WNDCLASSEXA wc = {sizeof(wc)};" is the Win32 idiom, not a mistake.
  add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
endif()

if(WIN32)
  # ANSI calls throughout; no mingw runtime DLL beside the deliverables.
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  remove_definitions(-DUNICODE -D_UNICODE)
  if(MINGW)
    add_compile_options(-Os -fno-exceptions -fno-rtti)
    # No build time in the headers, so the same sources give the same binaries.
    add_link_options(-static-libgcc -static-libstdc++ -s -Wl,--no-insert-timestamp)
  endif()
endif()

# Clang is the second toolchain: its warnings fail the build of the product's own code.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT MSVC)
  set(PRODUCT_WARNINGS_AS_ERRORS -Werror)
endif()

# Makes SECTION of the DLL TARGET one for every process that maps it. GCC marks it shared
# by the variable's attribute; clang in mingw mode ignores that, and GNU ld takes no
# section flags from a .def file, so lld sets them. MSVC's link repeats the source's
# pragma. A mingw-w64 build fails unless the linked DLL has the section shared.
function(share_section target section)
  if(MSVC)
    target_link_options(${target} PRIVATE /SECTION:${section},RWS)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_link_options(${target} PRIVATE "SHELL:-Xlinker -Xlink=-section:${section},RWS")
  endif()
  if(MINGW)
    find_program(MINGW_OBJDUMP i686-w64-mingw32-objdump REQUIRED)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${MINGW_OBJDUMP} -DDLL=$<TARGET_FILE:${target}>
              -DSECTION=${section} -P ${CMAKE_SOURCE_DIR}/cmake/sharedsection.cmake
      VERBATIM)
  endif()
endfunction()
