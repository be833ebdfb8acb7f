
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/channel/channel_cursor.cpp" "CMakeFiles/laminor_core.dir/channel/channel_cursor.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/channel/channel_cursor.cpp.o.d"
  "/work/main/channel/locator.cpp" "CMakeFiles/laminor_core.dir/channel/locator.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/channel/locator.cpp.o.d"
  "/work/main/channel/packbits.cpp" "CMakeFiles/laminor_core.dir/channel/packbits.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/channel/packbits.cpp.o.d"
  "/work/main/channel/parallel_rows.cpp" "CMakeFiles/laminor_core.dir/channel/parallel_rows.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/channel/parallel_rows.cpp.o.d"
  "/work/main/channel/raw_codec.cpp" "CMakeFiles/laminor_core.dir/channel/raw_codec.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/channel/raw_codec.cpp.o.d"
  "/work/main/channel/rle_codec.cpp" "CMakeFiles/laminor_core.dir/channel/rle_codec.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/channel/rle_codec.cpp.o.d"
  "/work/main/channel/row_reader.cpp" "CMakeFiles/laminor_core.dir/channel/row_reader.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/channel/row_reader.cpp.o.d"
  "/work/main/channel/zip_codec.cpp" "CMakeFiles/laminor_core.dir/channel/zip_codec.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/channel/zip_codec.cpp.o.d"
  "/work/main/compose/adjust/adjustment.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/adjustment.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/adjustment.cpp.o.d"
  "/work/main/compose/adjust/black_white.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/black_white.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/black_white.cpp.o.d"
  "/work/main/compose/adjust/brightness.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/brightness.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/brightness.cpp.o.d"
  "/work/main/compose/adjust/brightness_descriptor.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/brightness_descriptor.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/brightness_descriptor.cpp.o.d"
  "/work/main/compose/adjust/channel_mixer.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/channel_mixer.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/channel_mixer.cpp.o.d"
  "/work/main/compose/adjust/colour.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/colour.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/colour.cpp.o.d"
  "/work/main/compose/adjust/colour_balance.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/colour_balance.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/colour_balance.cpp.o.d"
  "/work/main/compose/adjust/colour_lookup.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/colour_lookup.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/colour_lookup.cpp.o.d"
  "/work/main/compose/adjust/curves.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/curves.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/curves.cpp.o.d"
  "/work/main/compose/adjust/descriptor_block.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/descriptor_block.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/descriptor_block.cpp.o.d"
  "/work/main/compose/adjust/exposure.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/exposure.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/exposure.cpp.o.d"
  "/work/main/compose/adjust/gradient_map.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/gradient_map.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/gradient_map.cpp.o.d"
  "/work/main/compose/adjust/hue_saturation.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/hue_saturation.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/hue_saturation.cpp.o.d"
  "/work/main/compose/adjust/invert.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/invert.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/invert.cpp.o.d"
  "/work/main/compose/adjust/levels.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/levels.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/levels.cpp.o.d"
  "/work/main/compose/adjust/photo_filter.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/photo_filter.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/photo_filter.cpp.o.d"
  "/work/main/compose/adjust/posterize.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/posterize.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/posterize.cpp.o.d"
  "/work/main/compose/adjust/samples.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/samples.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/samples.cpp.o.d"
  "/work/main/compose/adjust/selective_colour.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/selective_colour.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/selective_colour.cpp.o.d"
  "/work/main/compose/adjust/threshold.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/threshold.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/threshold.cpp.o.d"
  "/work/main/compose/adjust/vibrance.cpp" "CMakeFiles/laminor_core.dir/compose/adjust/vibrance.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/adjust/vibrance.cpp.o.d"
  "/work/main/compose/blend_if.cpp" "CMakeFiles/laminor_core.dir/compose/blend_if.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/blend_if.cpp.o.d"
  "/work/main/compose/blend_modes.cpp" "CMakeFiles/laminor_core.dir/compose/blend_modes.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/blend_modes.cpp.o.d"
  "/work/main/compose/colour_descriptor.cpp" "CMakeFiles/laminor_core.dir/compose/colour_descriptor.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/colour_descriptor.cpp.o.d"
  "/work/main/compose/compose_walk.cpp" "CMakeFiles/laminor_core.dir/compose/compose_walk.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/compose_walk.cpp.o.d"
  "/work/main/compose/composite.cpp" "CMakeFiles/laminor_core.dir/compose/composite.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/composite.cpp.o.d"
  "/work/main/compose/compositor.cpp" "CMakeFiles/laminor_core.dir/compose/compositor.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/compositor.cpp.o.d"
  "/work/main/compose/det_math.cpp" "CMakeFiles/laminor_core.dir/compose/det_math.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/det_math.cpp.o.d"
  "/work/main/compose/effects/effect_blur.cpp" "CMakeFiles/laminor_core.dir/compose/effects/effect_blur.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/effects/effect_blur.cpp.o.d"
  "/work/main/compose/effects/effect_contour.cpp" "CMakeFiles/laminor_core.dir/compose/effects/effect_contour.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/effects/effect_contour.cpp.o.d"
  "/work/main/compose/effects/effect_distance.cpp" "CMakeFiles/laminor_core.dir/compose/effects/effect_distance.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/effects/effect_distance.cpp.o.d"
  "/work/main/compose/effects/effect_legacy.cpp" "CMakeFiles/laminor_core.dir/compose/effects/effect_legacy.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/effects/effect_legacy.cpp.o.d"
  "/work/main/compose/effects/effect_matte.cpp" "CMakeFiles/laminor_core.dir/compose/effects/effect_matte.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/effects/effect_matte.cpp.o.d"
  "/work/main/compose/effects/effect_paint.cpp" "CMakeFiles/laminor_core.dir/compose/effects/effect_paint.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/effects/effect_paint.cpp.o.d"
  "/work/main/compose/effects/effect_read.cpp" "CMakeFiles/laminor_core.dir/compose/effects/effect_read.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/effects/effect_read.cpp.o.d"
  "/work/main/compose/fill_layer.cpp" "CMakeFiles/laminor_core.dir/compose/fill_layer.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/fill_layer.cpp.o.d"
  "/work/main/compose/gradient.cpp" "CMakeFiles/laminor_core.dir/compose/gradient.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/gradient.cpp.o.d"
  "/work/main/compose/layer_blend.cpp" "CMakeFiles/laminor_core.dir/compose/layer_blend.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/layer_blend.cpp.o.d"
  "/work/main/compose/layer_effects.cpp" "CMakeFiles/laminor_core.dir/compose/layer_effects.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/layer_effects.cpp.o.d"
  "/work/main/compose/layer_source.cpp" "CMakeFiles/laminor_core.dir/compose/layer_source.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/layer_source.cpp.o.d"
  "/work/main/compose/layer_tree.cpp" "CMakeFiles/laminor_core.dir/compose/layer_tree.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/layer_tree.cpp.o.d"
  "/work/main/compose/path_raster.cpp" "CMakeFiles/laminor_core.dir/compose/path_raster.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/path_raster.cpp.o.d"
  "/work/main/compose/path_records.cpp" "CMakeFiles/laminor_core.dir/compose/path_records.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/path_records.cpp.o.d"
  "/work/main/compose/pattern.cpp" "CMakeFiles/laminor_core.dir/compose/pattern.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/pattern.cpp.o.d"
  "/work/main/compose/vector_mask.cpp" "CMakeFiles/laminor_core.dir/compose/vector_mask.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/compose/vector_mask.cpp.o.d"
  "/work/main/platform/file_io.cpp" "CMakeFiles/laminor_core.dir/platform/file_io.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/platform/file_io.cpp.o.d"
  "/work/main/platform/file_io_posix.cpp" "CMakeFiles/laminor_core.dir/platform/file_io_posix.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/platform/file_io_posix.cpp.o.d"
  "/work/main/platform/module_memory.cpp" "CMakeFiles/laminor_core.dir/platform/module_memory.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/platform/module_memory.cpp.o.d"
  "/work/main/platform/whole_inflate_libdeflate.cpp" "CMakeFiles/laminor_core.dir/platform/whole_inflate_libdeflate.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/platform/whole_inflate_libdeflate.cpp.o.d"
  "/work/main/psd/descriptor.cpp" "CMakeFiles/laminor_core.dir/psd/descriptor.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/psd/descriptor.cpp.o.d"
  "/work/main/psd/header.cpp" "CMakeFiles/laminor_core.dir/psd/header.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/psd/header.cpp.o.d"
  "/work/main/psd/image_resources.cpp" "CMakeFiles/laminor_core.dir/psd/image_resources.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/psd/image_resources.cpp.o.d"
  "/work/main/psd/layers.cpp" "CMakeFiles/laminor_core.dir/psd/layers.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/psd/layers.cpp.o.d"
  "/work/main/psd/stream.cpp" "CMakeFiles/laminor_core.dir/psd/stream.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/psd/stream.cpp.o.d"
  "/work/main/psd/tagged_blocks.cpp" "CMakeFiles/laminor_core.dir/psd/tagged_blocks.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/psd/tagged_blocks.cpp.o.d"
  "/work/main/report/diag.cpp" "CMakeFiles/laminor_core.dir/report/diag.cpp.o" "gcc" "CMakeFiles/laminor_core.dir/report/diag.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/CMakeFiles/laminor_threads.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
