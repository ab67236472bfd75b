# Measuring in the window: the snap list, the measuring session and its overlay drawing. Included
# by the top-level list once Qt is found (the rest of this folder builds without it).
add_library(planora_measuring STATIC
  ${CMAKE_CURRENT_LIST_DIR}/measuring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/measure_overlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hover_snap.cpp
)
target_include_directories(planora_measuring PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(planora_measuring PUBLIC planora_raster planora_measure Qt6::Gui)
