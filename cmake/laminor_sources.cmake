# The module's sources, named once for every build that compiles them: the
# project itself and the fuzz target, which is a project of its own; and the
# host driver that both use.
# Paths are relative to the source root.
# The compositor: the picture composed from the layers.
set(LAMINOR_COMPOSE_SOURCES
  compose/adjust/adjustment.cpp
  compose/adjust/black_white.cpp
  compose/adjust/brightness.cpp
  compose/adjust/brightness_descriptor.cpp
  compose/adjust/channel_mixer.cpp
  compose/adjust/colour.cpp
  compose/adjust/colour_balance.cpp
  compose/adjust/colour_lookup.cpp
  compose/adjust/curves.cpp
  compose/adjust/descriptor_block.cpp
  compose/adjust/exposure.cpp
  compose/adjust/gradient_map.cpp
  compose/adjust/hue_saturation.cpp
  compose/adjust/invert.cpp
  compose/adjust/levels.cpp
  compose/adjust/photo_filter.cpp
  compose/adjust/posterize.cpp
  compose/adjust/samples.cpp
  compose/adjust/selective_colour.cpp
  compose/adjust/threshold.cpp
  compose/adjust/vibrance.cpp
  compose/artboard.cpp
  compose/blend_if.cpp
  compose/blend_modes.cpp
  compose/colour_descriptor.cpp
  compose/compose_walk.cpp
  compose/composite.cpp
  compose/compositor.cpp
  compose/det_math.cpp
  compose/effects/effect_blur.cpp
  compose/effects/effect_contour.cpp
  compose/effects/effect_distance.cpp
  compose/effects/effect_legacy.cpp
  compose/effects/effect_matte.cpp
  compose/effects/effect_paint.cpp
  compose/effects/effect_read.cpp
  compose/fill_layer.cpp
  compose/gradient.cpp
  compose/layer_blend.cpp
  compose/text_blend.cpp
  compose/profile_curve.cpp
  compose/layer_effects.cpp
  compose/layer_source.cpp
  compose/layer_tree.cpp
  compose/path_raster.cpp
  compose/path_records.cpp
  compose/pattern.cpp
  compose/vector_mask.cpp)
set(LAMINOR_CORE_SOURCES
  ${LAMINOR_COMPOSE_SOURCES}
  psd/descriptor.cpp
  report/diag.cpp
  platform/module_memory.cpp
  psd/stream.cpp
  psd/image_resources.cpp
  psd/header.cpp
  psd/layers.cpp
  psd/tagged_blocks.cpp
  channel/channel_cursor.cpp
  channel/locator.cpp
  channel/row_reader.cpp
  channel/raw_codec.cpp
  channel/rle_codec.cpp
  channel/zip_codec.cpp
  channel/packbits.cpp
  channel/parallel_rows.cpp
  platform/file_io.cpp)
set(LAMINOR_CORE_POSIX_SOURCES platform/file_io_posix.cpp)
set(LAMINOR_CORE_WIN32_SOURCES platform/file_io_win32.cpp)
# Threads, which the module and the host both use.
set(LAMINOR_THREADS_SOURCES platform/threads_common.cpp)
set(LAMINOR_THREADS_POSIX_SOURCES platform/threads_posix.cpp)
set(LAMINOR_THREADS_WIN32_SOURCES platform/threads_win32.cpp)
set(LAMINOR_PLUGIN_SOURCES
  plugin/entry.cpp
  plugin/read_cycle.cpp
  plugin/channel_prefetch.cpp
  plugin/composite_read.cpp
  plugin/document_facts.cpp
  plugin/chooser.cpp)
set(LAMINOR_PLUGIN_POSIX_SOURCES platform/module_attach_posix.cpp)
# The host's side of a read, plain C++ that every host and test drives the
# module with.
set(LAMINOR_DRIVE_SOURCES host/drive.cpp)

# The list with each path under ROOT.
function(laminor_sources_under out root)
  set(paths)
  foreach(source ${ARGN})
    list(APPEND paths "${root}/${source}")
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()
