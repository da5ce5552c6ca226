# Warnings for the project's own targets only; third-party and generated code
# keep their own flags.
function(zemvo_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
