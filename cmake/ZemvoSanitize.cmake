# Sanitizers apply to the whole build so that instrumented libraries and tests
# agree on their runtime.
if(ZEMVO_SANITIZE AND ZEMVO_TSAN)
  message(FATAL_ERROR "ZEMVO_SANITIZE and ZEMVO_TSAN cannot be combined")
endif()
if(ZEMVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZEMVO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# The reports need the debug information whole (file, line and inlined
# frames), but uncompressed it made the sanitizer trees outgrow a CI disk;
# the symbolizers read zlib-compressed sections.
if(ZEMVO_SANITIZE OR ZEMVO_TSAN)
  add_compile_options(-gz)
  add_link_options(-gz)
endif()
