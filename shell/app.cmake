# Start-up and the run routine.
add_library(zolvi_shell STATIC app.cc)
target_link_libraries(zolvi_shell PUBLIC zolvi_base)
