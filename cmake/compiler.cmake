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
