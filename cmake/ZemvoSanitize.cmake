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
