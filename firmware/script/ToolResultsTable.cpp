// The constant tables of tool-type words, parameter and result keys, and
// the longest barcode texts.
#include "script/ToolResults.h"

namespace lmsx {

namespace {

// Each key word is stored once and shared by the rows of trParams and trStringLength, so its
// spelling is fixed in one place for both. The arrays have static storage, so the key pointer in a
// row copied out by a lookup stays valid. The words stand in the order of their first use in
// trParams; a key that several groups share is declared with the first of them. This one is text
// and the only key whose rows have the kind COMM_TOOL_TEXT, in spite of its param_ prefix.
constexpr char k_param_tool_name[] = "param_tool_name";
// One of the five keys that open the tool groups. The camera group is the exception: it lacks
// them, and no TT_ANY row stands in, so getResultId(TT_CAMERA, "result_success") gives TR_NONE.
constexpr char k_result_success[] = "result_success";
// A real, of kind COMM_TOOL_RESULT, while its minimum and maximum below are COMM_TOOL_STAT. Code
// that picks rows by kind therefore meets the three times in two different classes.
constexpr char k_result_execution_time[] = "result_execution_time";
// Since the geo group comes first in trParams, a TT_ANY search for this or another of the opening
// keys ends in the geo row, and getFirstToolType answers TT_GEO. That answer doesn't mean that the
// key belongs to geo alone.
constexpr char k_result_execution_time_min[] = "result_execution_time_min";
// Comparison is by the whole word, so "result_execution_time" never stands for this key or the
// minimum, although it is a prefix of both.
constexpr char k_result_execution_time_max[] = "result_execution_time_max";
// Used by geo and pattern with the same id and the same value type. A by-id lookup returns the geo
// row even when the caller asks for TT_PATTERN, which changes nothing but the tool type in the
// row.
constexpr char k_result_match_count[] = "result_match_count";
// The lowest and highest percentages of geo are integers, whereas the per-match and best-match
// percentages are reals. A reader must take the value type from the row and not from the word
// "percent".
constexpr char k_result_min_match_percent[] = "result_min_match_percent";
constexpr char k_result_max_match_percent[] = "result_max_match_percent";
// First of the four geo keys whose rows carry the array flag: locations, angles, percents and
// scales hold one value per match. Locations are points, so each element is two reals; the other
// three have one real per element.
constexpr char k_result_match_locations[] = "result_match_locations";
// An angular array: each element is a single angle in degrees, and any turn into real-world
// orientation has to be done element by element, since angularResultToRWC takes one float.
constexpr char k_result_match_angles[] = "result_match_angles";
constexpr char k_result_match_percents[] = "result_match_percents";
// Still an array, but the last in this run: the two edge keys that follow have the array flag 0.
constexpr char k_result_match_scales[] = "result_match_scales";
// This key and the missing-edges one are scalar integers in the table. IsAnArray answers false for
// both, so callers handle them like the best-match counts and not like the match arrays above.
constexpr char k_result_match_extra_edges[] = "result_match_extra_edges";
constexpr char k_result_match_missing_edges[] = "result_match_missing_edges";
// From here to the offset point the geo keys describe a single match, so their rows are scalar.
// Rotation, percent and scale are reals, the two edge counts integers, and the location and the
// offset points.
constexpr char k_result_best_match_rotation[] = "result_best_match_rotation";
constexpr char k_result_best_match_location_point[] = "result_best_match_location_point";
// The real counterpart of one element of result_match_percents; the value types agree, the array
// flags don't.
constexpr char k_result_best_match_percent[] = "result_best_match_percent";
constexpr char k_result_best_match_scale[] = "result_best_match_scale";
constexpr char k_result_best_match_extra_edges[] = "result_best_match_extra_edges";
constexpr char k_result_best_match_missing_edges[] = "result_best_match_missing_edges";
// A point, hence two reals under one key. Code that sizes or formats a value must branch on
// TR_POINT, because the array flag of this row is 0 and doesn't announce the second number.
constexpr char k_result_best_match_offset_point[] = "result_best_match_offset_point";
// Shared by geo, locate and pattern under one id, in rows that differ in the tool type only. The
// by-id lookup returns the geo row for each of the three.
constexpr char k_result_rotation_origin[] = "result_rotation_origin";
// Four thresholds with similar words belong to different tools: this integer to geo,
// result_threshold to blob, result_threshold_used to bead, and result_global_threshold, a real
// array, to barcode. The exact comparison keeps them apart.
constexpr char k_result_threshold_level[] = "result_threshold_level";
// A real, like the two scales after it; the integer threshold above it is the odd one out in this
// run of geo values.
constexpr char k_result_angular_resolution[] = "result_angular_resolution";
constexpr char k_result_min_scale_used[] = "result_min_scale_used";
constexpr char k_result_max_scale_used[] = "result_max_scale_used";
// Used by geo, barcode and ocr with one id and as an integer in each. In the barcode group it is
// one of the few scalar rows, since it describes the run and not a single code.
constexpr char k_result_max_time_exceeded[] = "result_max_time_exceeded";
// The pair of match angle limits has the kind COMM_TOOL_RESULT. The similar pair of blob,
// param_major_axis_angle_min and _max, has the kind COMM_TOOL_PARAM instead.
constexpr char k_result_match_angle_min[] = "result_match_angle_min";
constexpr char k_result_match_angle_max[] = "result_match_angle_max";
// The four rotation parameters are integers of kind COMM_TOOL_PARAM, which the output renders like
// a result. They exist in the geo group only, so any other tool type except TT_ANY misses them.
constexpr char k_param_rotation_ccw[] = "param_rotation_ccw";
constexpr char k_param_rotation_cw[] = "param_rotation_cw";
// The _v2 words have ids of their own and are not aliases of the pair above. A lookup of
// "param_rotation_ccw" can't stray into this row, because strcmp demands equal length.
constexpr char k_param_rotation_ccw_v2[] = "param_rotation_ccw_v2";
constexpr char k_param_rotation_cw_v2[] = "param_rotation_cw_v2";
// The logical inputs are four separate scalar keys, not one indexed array. A fifth input would
// need a new word, a new id and a new row in the test group.
constexpr char k_result_logical_input1[] = "result_logical_input1";
constexpr char k_result_logical_input2[] = "result_logical_input2";
constexpr char k_result_logical_input3[] = "result_logical_input3";
constexpr char k_result_logical_input4[] = "result_logical_input4";
// An integer like the inputs, so the five logical values of the test tool share one value type.
constexpr char k_result_logical_output[] = "result_logical_output";
// Four pairs of a compare string and its mask follow, numbered 1 to 4, each text with its own id.
// None has a row in trStringLength, so GetMaxStringLength returns false for them and leaves the
// caller's length as it was.
constexpr char k_result_bcr_compare_string1[] = "result_bcr_compare_string1";
// String and mask with the same number are linked by the words alone; nothing in the rows ties
// TR_RESULT_BCR_COMPARE_MASK1 to TR_RESULT_BCR_COMPARE_STRING1. Code that needs the pair must name
// both ids.
constexpr char k_result_bcr_compare_mask1[] = "result_bcr_compare_mask1";
constexpr char k_result_bcr_compare_string2[] = "result_bcr_compare_string2";
constexpr char k_result_bcr_compare_mask2[] = "result_bcr_compare_mask2";
constexpr char k_result_bcr_compare_string3[] = "result_bcr_compare_string3";
constexpr char k_result_bcr_compare_mask3[] = "result_bcr_compare_mask3";
constexpr char k_result_bcr_compare_string4[] = "result_bcr_compare_string4";
constexpr char k_result_bcr_compare_mask4[] = "result_bcr_compare_mask4";
// The two edge points belong to locate and are single points. The similar plural
// result_edge_locations belongs to the edge tool and is an array.
constexpr char k_result_edge_offset_point[] = "result_edge_offset_point";
constexpr char k_result_edge_location_point[] = "result_edge_location_point";
// One word with two ids: TR_RESULT_ROTATION for locate and TR_RESULT_ROTATION_BLOB for blob.
// getResultId(TT_BLOB, "result_rotation") skips the locate row because the type differs and stops
// at the blob row. With TT_ANY the search ends at locate, whose group stands earlier, so a caller
// who means blob must pass the type.
constexpr char k_result_rotation[] = "result_rotation";
// Like the rotation, this word has one id for locate and another, TR_PARAM_REFERENCE_ANGLE_BLOB,
// for blob. Both rows are reals of kind COMM_TOOL_PARAM. Moving the blob group ahead of locate
// would change which id a TT_ANY search yields.
constexpr char k_param_reference_angle[] = "param_reference_angle";
// The distance and its x and y parts are three scalar reals with separate ids, not a point, so
// each can be asked for and tested on its own.
constexpr char k_result_distance[] = "result_distance";
constexpr char k_result_distance_x[] = "result_distance_x";
constexpr char k_result_distance_y[] = "result_distance_y";
// The two measured locations are numbered keys with an id each, not an array. IsAnArray is false
// for both, and an index has no meaning here.
constexpr char k_result_measure_location_point1[] = "result_measure_location_point1";
constexpr char k_result_measure_location_point2[] = "result_measure_location_point2";
// The conversion of this result depends on more than its id: with measureTwoLines set,
// getRwcAngleConversionType treats it as a rotation, otherwise as an orientation. A caller that
// passes the wrong flag gets a valid but different angle.
constexpr char k_result_angle[] = "result_angle";
// A point, next to the real result_angle and the real distances; the measure group thus mixes
// three numeric value types with the text of the tool name.
constexpr char k_result_point[] = "result_point";
// The acceptance levels of pattern, this pair and the toleranced one, are integers, unlike the NGC
// values of the same tool, which are reals.
constexpr char k_result_match_acceptance_level_range_min[] = "result_match_acceptance_level_range_min";
constexpr char k_result_match_acceptance_level_range_max[] = "result_match_acceptance_level_range_max";
constexpr char k_result_toleranced_acceptance_level[] = "result_toleranced_acceptance_level";
// The four first-match keys are the scalar side of the pattern tool: a rotation, a location, an
// NGC value and an offset. The first three have plural counterparts below with one element per
// found pattern; the offset has none.
constexpr char k_result_first_match_rotation[] = "result_first_match_rotation";
constexpr char k_result_first_match_location_point[] = "result_first_match_location_point";
// The capitals in NGC are part of the key. The search is case-sensitive, so
// "result_first_match_ngc_value" finds no row and getResultId gives TR_NONE.
constexpr char k_result_first_match_NGC_value[] = "result_first_match_NGC_value";
constexpr char k_result_first_match_offset_point[] = "result_first_match_offset_point";
// Locations, rotations and NGC values are the three array rows of pattern. The number of finds is
// a separate scalar there, result_match_count, which the group shares with geo.
constexpr char k_result_pattern_locations[] = "result_pattern_locations";
// An array of reals in degrees; like the geo angles, its elements must be converted one at a time.
constexpr char k_result_pattern_rotations[] = "result_pattern_rotations";
constexpr char k_result_pattern_NGC_values[] = "result_pattern_NGC_values";
// One word with four ids, for blob, avggray, averagecolor and bead, each an integer. TT_ANY yields
// the blob id, TR_RESULT_STATUS, since that group comes first. Code that goes from a key to an id
// has to pass the real tool type, or three of the four tools report under the wrong id.
constexpr char k_result_status[] = "result_status";
// Scalar, while the per-blob values are in the plural keys further down.
constexpr char k_result_num_blobs[] = "result_num_blobs";
// An integer, as are the other blob areas: largest, smallest and the array of areas. The remaining
// blob measures are reals or points.
constexpr char k_result_total_area[] = "result_total_area";
// The threshold itself is a result, while its minimum and maximum have the kind COMM_TOOL_STAT.
// Apart from the execution times these two are the only rows of that kind, so code for statistics
// can't assume that it deals with times.
constexpr char k_result_threshold[] = "result_threshold";
constexpr char k_result_threshold_min[] = "result_threshold_min";
constexpr char k_result_threshold_max[] = "result_threshold_max";
// Twelve keys describe the largest blob, and the same twelve follow for the smallest in the same
// order and with the same value types: an integer area, a point for the location, eight reals,
// then two points for the radius positions. A measure added to one set needs its partner in the
// other and in the array set below.
constexpr char k_result_largest_blob_area[] = "result_largest_blob_area";
// A point in image terms of one blob; the array form of the same measure is result_locations,
// without the word blob.
constexpr char k_result_largest_blob_location[] = "result_largest_blob_location";
constexpr char k_result_largest_blob_perimeter[] = "result_largest_blob_perimeter";
constexpr char k_result_largest_blob_compactness[] = "result_largest_blob_compactness";
// Major and minor axis lengths are reals, and so is the axis angle after them. Words that differ
// only in "length" and "angle" lead to different range tests, so the id decides and not the value
// type.
constexpr char k_result_largest_blob_major_axis_length[] = "result_largest_blob_major_axis_length";
constexpr char k_result_largest_blob_minor_axis_length[] = "result_largest_blob_minor_axis_length";
// An angle in degrees, one value for the single largest blob. It needs the angular functions for
// tolerances, because a percentage of an angle is taken of the period and not of the value.
constexpr char k_result_largest_blob_major_axis_angle[] = "result_largest_blob_major_axis_angle";
constexpr char k_result_largest_blob_eccentricity[] = "result_largest_blob_eccentricity";
// The radius is a real and its position, two keys down, a point; the words share a prefix, which
// the whole-word comparison keeps from mattering.
constexpr char k_result_largest_blob_min_radius[] = "result_largest_blob_min_radius";
constexpr char k_result_largest_blob_max_radius[] = "result_largest_blob_max_radius";
constexpr char k_result_largest_blob_min_radius_position[] = "result_largest_blob_min_radius_position";
constexpr char k_result_largest_blob_max_radius_position[] = "result_largest_blob_max_radius_position";
// Start of the smallest-blob set. If a run finds a single blob, both sets can be asked for: the
// rows exist independently of how many blobs there are.
constexpr char k_result_smallest_blob_area[] = "result_smallest_blob_area";
constexpr char k_result_smallest_blob_location[] = "result_smallest_blob_location";
constexpr char k_result_smallest_blob_perimeter[] = "result_smallest_blob_perimeter";
constexpr char k_result_smallest_blob_compactness[] = "result_smallest_blob_compactness";
constexpr char k_result_smallest_blob_major_axis_length[] = "result_smallest_blob_major_axis_length";
constexpr char k_result_smallest_blob_minor_axis_length[] = "result_smallest_blob_minor_axis_length";
// Has its own id beside the largest blob's angle and the array's, so the three forms of the axis
// angle can be given separate conditions.
constexpr char k_result_smallest_blob_major_axis_angle[] = "result_smallest_blob_major_axis_angle";
constexpr char k_result_smallest_blob_eccentricity[] = "result_smallest_blob_eccentricity";
constexpr char k_result_smallest_blob_min_radius[] = "result_smallest_blob_min_radius";
constexpr char k_result_smallest_blob_max_radius[] = "result_smallest_blob_max_radius";
// A point, like its partner for the maximum; the two close the smallest-blob set.
constexpr char k_result_smallest_blob_min_radius_position[] = "result_smallest_blob_min_radius_position";
constexpr char k_result_smallest_blob_max_radius_position[] = "result_smallest_blob_max_radius_position";
// A param_ word whose row has the kind COMM_TOOL_RESULT, while the reference angle of the same
// tool is COMM_TOOL_PARAM. The kind must be read from the row, not guessed from the prefix.
constexpr char k_param_reference_point[] = "param_reference_point";
// The offset and the location point are single points of the blob tool. Its reference angle and
// rotation belong to the same run of rows but are declared further up, with locate, which uses
// those words first.
constexpr char k_result_offset[] = "result_offset";
// Only one letter group away from result_locations, which is an array for the same tool: this key
// is scalar and has the id TR_RESULT_LOCATION_POINT.
constexpr char k_result_location_point[] = "result_location_point";
// The array set of blob: the twelve measures of the largest and smallest blob again, one element
// per found blob, with the same value types. The words drop "blob" and take the plural, and no
// singular form such as "result_area" exists in the table.
constexpr char k_result_areas[] = "result_areas";
constexpr char k_result_locations[] = "result_locations";
constexpr char k_result_perimeters[] = "result_perimeters";
// The plurals follow English and not a rule that code could apply, as in compactnesses,
// eccentricities and radii. A key can't be built by adding an s to the largest-blob word.
constexpr char k_result_compactnesses[] = "result_compactnesses";
constexpr char k_result_major_axis_lengths[] = "result_major_axis_lengths";
constexpr char k_result_minor_axis_lengths[] = "result_minor_axis_lengths";
// The only angular array of blob; its elements are reals in degrees.
constexpr char k_result_major_axis_angles[] = "result_major_axis_angles";
constexpr char k_result_eccentricities[] = "result_eccentricities";
// Radii here, but radius_positions two keys down: the arrays of radii are reals, those of
// positions are points.
constexpr char k_result_min_radii[] = "result_min_radii";
constexpr char k_result_max_radii[] = "result_max_radii";
constexpr char k_result_min_radius_positions[] = "result_min_radius_positions";
constexpr char k_result_max_radius_positions[] = "result_max_radius_positions";
// The two axis angle limits are inputs, reals of kind COMM_TOOL_PARAM, and exist for blob only. As
// a clockwise range they may have a minimum above the maximum, which the angular test reads as a
// range that wraps.
constexpr char k_param_major_axis_angle_min[] = "param_major_axis_angle_min";
constexpr char k_param_major_axis_angle_max[] = "param_major_axis_angle_max";
// For avggray the average is an integer and the deviation a real. The same split returns in the
// colour averages of averagecolor, which has separate words for each channel.
constexpr char k_result_average[] = "result_average";
constexpr char k_result_std_dev[] = "result_std_dev";
// Three scalar counts of the edge tool: two by direction and their total. They are independent
// integer rows; nothing in the table derives the total from the other two.
constexpr char k_result_bright_to_dark_edge_count[] = "result_bright_to_dark_edge_count";
constexpr char k_result_dark_to_bright_edge_count[] = "result_dark_to_bright_edge_count";
constexpr char k_result_total_edge_count[] = "result_total_edge_count";
// The edge tool's single array, with a point per edge.
constexpr char k_result_edge_locations[] = "result_edge_locations";
// Used by edge and object with the same id and in otherwise equal rows. A by-id search stops at
// the edge row even for an object tool, so the tool type in the returned row must not be taken as
// the tool that was asked about.
constexpr char k_result_max_edge_strength[] = "result_max_edge_strength";
// The object tool repeats the pattern of the edge tool: a count for bright, one for dark, one for
// the total, each a scalar integer.
constexpr char k_result_bright_object_count[] = "result_bright_object_count";
constexpr char k_result_dark_object_count[] = "result_dark_object_count";
constexpr char k_result_total_object_count[] = "result_total_object_count";
// Four scalar reals give the extreme widths, split into bright and dark objects. The array below
// makes no such split in its word.
constexpr char k_result_min_bright_object_width[] = "result_min_bright_object_width";
constexpr char k_result_max_bright_object_width[] = "result_max_bright_object_width";
constexpr char k_result_min_dark_object_width[] = "result_min_dark_object_width";
constexpr char k_result_max_dark_object_width[] = "result_max_dark_object_width";
// Widths and locations are the two arrays of the object tool, the first of reals and the second of
// points.
constexpr char k_result_object_widths[] = "result_object_widths";
constexpr char k_result_object_locations[] = "result_object_locations";
// Scalar, in contrast to the keys after it: from the barcode type to result_ern_max the barcode
// rows carry the array flag, with one element per code found.
constexpr char k_result_number_of_barcodes_found[] = "result_number_of_barcodes_found";
// Text of at most 7 characters according to trStringLength. The limit holds for one element, since
// the row itself is an array with a text per code.
constexpr char k_result_barcode_type[] = "result_barcode_type";
// Text without a row in trStringLength. GetMaxStringLength returns false for it, so a caller has
// to find the size in another way and must check the return value before using the length.
constexpr char k_result_data_read_from_barcode[] = "result_data_read_from_barcode";
// An integer array that counts data elements per code; it is the only integer array of the barcode
// group.
constexpr char k_result_number_of_data_elements_read[] = "result_number_of_data_elements_read";
// The longest limit in trStringLength: 40 characters per element, against 15 for the symbol type
// and 2 for a grade. A buffer sized for any limited barcode text needs room for 40.
constexpr char k_result_barcode_read_status[] = "result_barcode_read_status";
constexpr char k_result_symbol_type[] = "result_symbol_type";
// Two dimensions travel as one point, so TR_POINT means two reals and not necessarily a position.
// Code that shifts or rotates points must therefore choose by id and not by value type.
constexpr char k_result_2d_symbol_dimensions[] = "result_2d_symbol_dimensions";
// Also a point array, but of positions, unlike the dimensions above it.
constexpr char k_result_coordinates_of_barcodes_found[] = "result_coordinates_of_barcodes_found";
// The quality measures that follow are real arrays. Several have a partner with the suffix _grade,
// which is text under its own id, so the number and its grade are asked for separately.
constexpr char k_result_symbol_contrast[] = "result_symbol_contrast";
// Print growth is split into a vertical and a horizontal key; neither has a grade among the keys
// below.
constexpr char k_result_vertical_print_growth[] = "result_vertical_print_growth";
constexpr char k_result_horizontal_print_growth[] = "result_horizontal_print_growth";
constexpr char k_result_axial_nonuniformity[] = "result_axial_nonuniformity";
constexpr char k_result_fixed_pattern_damage[] = "result_fixed_pattern_damage";
constexpr char k_result_qz_damage[] = "result_qz_damage";
constexpr char k_result_grid_nonuniformity[] = "result_grid_nonuniformity";
// The word of the grade extends this one by "_grade". Since the whole key is compared, asking for
// the measure never yields the grade or the reverse.
constexpr char k_result_unused_error_correction[] = "result_unused_error_correction";
// A grade is text of at most 2 characters, not a number, so a min..max test can't be applied to it
// directly. The overall and decode grades stand apart from the eleven below because no measure key
// of the same word exists.
constexpr char k_result_overall_grade[] = "result_overall_grade";
constexpr char k_result_decode_grade[] = "result_decode_grade";
// Second run of real measures. The maximum reflectance and the global threshold have no grade key,
// while the minimum reflectance, edge contrast, modulation, defects and decodability do.
constexpr char k_result_min_reflectance[] = "result_min_reflectance";
constexpr char k_result_max_reflectance[] = "result_max_reflectance";
constexpr char k_result_global_threshold[] = "result_global_threshold";
constexpr char k_result_min_edge_contrast[] = "result_min_edge_contrast";
constexpr char k_result_modulation[] = "result_modulation";
constexpr char k_result_defects[] = "result_defects";
constexpr char k_result_decodability[] = "result_decodability";
// A real array like its neighbours and the last measure before the grades.
constexpr char k_result_width_height_proportion[] = "result_width_height_proportion";
// Eleven grade keys start here. Each needs a row in both tables: one in trParams to be found at
// all and one in trStringLength for its limit of 2 characters. With the second missing, the key
// would still work but GetMaxStringLength would report no limit.
constexpr char k_result_symbol_contrast_grade[] = "result_symbol_contrast_grade";
constexpr char k_result_axial_nonuniformity_grade[] = "result_axial_nonuniformity_grade";
constexpr char k_result_grid_nonuniformity_grade[] = "result_grid_nonuniformity_grade";
constexpr char k_result_fixed_pattern_damage_grade[] = "result_fixed_pattern_damage_grade";
constexpr char k_result_qz_damage_grade[] = "result_qz_damage_grade";
constexpr char k_result_unused_error_correction_grade[] = "result_unused_error_correction_grade";
// The grades don't follow the order of the measures above, so a measure and its grade can't be
// paired by position.
constexpr char k_result_modulation_grade[] = "result_modulation_grade";
constexpr char k_result_min_reflectance_grade[] = "result_min_reflectance_grade";
constexpr char k_result_min_edge_contrast_grade[] = "result_min_edge_contrast_grade";
constexpr char k_result_defects_grade[] = "result_defects_grade";
constexpr char k_result_decodability_grade[] = "result_decodability_grade";
// The last three per-code measures, all real arrays without a grade key.
constexpr char k_result_reflectance_bar_ecmin[] = "result_reflectance_bar_ecmin";
constexpr char k_result_reflectance_space_ecmin[] = "result_reflectance_space_ecmin";
constexpr char k_result_ern_max[] = "result_ern_max";
// The prefix result_ is absent here. The value type depends on the tool: integer for barcode and
// both profile tools, text for ocr and coordinate. Only ocr has its own id; the others share
// TR_TOOL_STATUS, and a by-id search for it stops at the barcode row and reports an integer. For
// coordinate the by-key lookup with TT_COORDINATE is the one that gives TR_TEXT.
constexpr char k_tool_status[] = "tool_status";
// An integer of colormatch. It resembles the geo words result_match_percents and
// result_best_match_percent, both reals, but has its own id.
constexpr char k_result_match_percent[] = "result_match_percent";
// The one colormatch row of kind COMM_TOOL_PARAM; the brightness limit below has the kind
// COMM_TOOL_RESULT although it is a limit as well.
constexpr char k_param_match_percent_threshold[] = "param_match_percent_threshold";
// An integer separate from result_success, with its own id, so the colour test and the tool's
// overall result can be read independently.
constexpr char k_result_color_match_test_result[] = "result_color_match_test_result";
constexpr char k_result_brightness[] = "result_brightness";
constexpr char k_result_brightness_lower_limit[] = "result_brightness_lower_limit";
// Text without a limit in trStringLength, which holds barcode rows only;
// GetMaxStringLength(TT_OCR, TR_RESULT_OCR_STRING, n) returns false and leaves n alone. The length
// of the text that was read is a result of its own, the next key.
constexpr char k_result_ocr_string[] = "result_ocr_string";
constexpr char k_result_string_length[] = "result_string_length";
// An integer array, the only array row of ocr, with one score per element; the string it belongs
// to is a single scalar text.
constexpr char k_result_character_scores[] = "result_character_scores";
constexpr char k_result_ocv_success[] = "result_ocv_success";
// Begins with ocv_ and has the kind COMM_TOOL_RESULT, so neither a test for result_ nor one for
// param_ at the start of the word would classify it.
constexpr char k_ocv_expected_string[] = "ocv_expected_string";
// An integer, unlike the reference, start and stop angles, which are reals. The header lists a
// separate range kind for deslant angles that is tested as a plain min..max without wrapping.
constexpr char k_param_deslant_angle[] = "param_deslant_angle";
// The only row of math beyond the five opening ones. The range kind of math results comes from the
// tool type and not from the id, and it lets a widened lower limit fall below zero: 10 percent
// around a minimum of 0 may give a negative limit, where the plain kind stops at 0.
constexpr char k_result_output[] = "result_output";
// The coordinate tool gives x, y and angle as three scalar reals rather than a point and an angle,
// so each can have its own condition.
constexpr char k_result_coordinate_x[] = "result_coordinate_x";
constexpr char k_result_coordinate_y[] = "result_coordinate_y";
// In degrees; of the three coordinate values it is the one to which the angular conversion
// applies.
constexpr char k_result_coordinate_angle[] = "result_coordinate_angle";
// Six channels follow, red, green, blue, hue, saturation and intensity, each with an integer
// average and a real deviation. The pairs are tied together by their words and neighbouring rows
// only.
constexpr char k_result_red_average[] = "result_red_average";
constexpr char k_result_red_std_dev[] = "result_red_std_dev";
constexpr char k_result_green_average[] = "result_green_average";
constexpr char k_result_green_std_dev[] = "result_green_std_dev";
constexpr char k_result_blue_average[] = "result_blue_average";
constexpr char k_result_blue_std_dev[] = "result_blue_std_dev";
// Hue has the same integer and real rows as the other channels; the table doesn't mark it as an
// angle.
constexpr char k_result_hue_average[] = "result_hue_average";
constexpr char k_result_hue_std_dev[] = "result_hue_std_dev";
constexpr char k_result_saturation_average[] = "result_saturation_average";
constexpr char k_result_saturation_std_dev[] = "result_saturation_std_dev";
constexpr char k_result_intensity_average[] = "result_intensity_average";
constexpr char k_result_intensity_std_dev[] = "result_intensity_std_dev";
// The widths found by bead are three scalar reals. The spelling is minimum, maximum and average in
// full, where the object tool writes min and max; the lookup accepts no short form.
constexpr char k_result_minimum_width_found[] = "result_minimum_width_found";
constexpr char k_result_maximum_width_found[] = "result_maximum_width_found";
constexpr char k_result_average_width_found[] = "result_average_width_found";
// An integer between reals: of the bead values only the status, this threshold and the three
// region counts are integers, apart from the success flag.
constexpr char k_result_threshold_used[] = "result_threshold_used";
// Bead regions come in three classes, good, narrow and wide, with the same four keys each: an
// integer count, a real total length, a real array of lengths and the real longest length. A
// change to one class has to be repeated in the other two.
constexpr char k_result_number_of_good_regions[] = "result_number_of_good_regions";
constexpr char k_result_total_length_of_good_regions[] = "result_total_length_of_good_regions";
// One length per region of the class, hence the array flag. The count, total and longest length
// beside it are scalar rows with ids of their own.
constexpr char k_result_good_region_lengths[] = "result_good_region_lengths";
constexpr char k_result_longest_good_region_length[] = "result_longest_good_region_length";
// Second class of the same four keys, with the value types of the good regions.
constexpr char k_result_number_of_narrow_regions[] = "result_number_of_narrow_regions";
constexpr char k_result_total_length_of_narrow_regions[] = "result_total_length_of_narrow_regions";
constexpr char k_result_narrow_region_lengths[] = "result_narrow_region_lengths";
constexpr char k_result_longest_narrow_region_length[] = "result_longest_narrow_region_length";
// Third class, again with the same shape; its longest length closes the bead group.
constexpr char k_result_number_of_wide_regions[] = "result_number_of_wide_regions";
constexpr char k_result_total_length_of_wide_regions[] = "result_total_length_of_wide_regions";
constexpr char k_result_wide_region_lengths[] = "result_wide_region_lengths";
constexpr char k_result_longest_wide_region_length[] = "result_longest_wide_region_length";
// The single row of the camera group. The camera has no tool name, success or time rows, so code
// that loops over tool types and expects the five opening keys must allow for a miss here.
constexpr char k_frame_count[] = "frame_count";
// The outcome of the str tool appears twice under separate ids: as text here and as an integer in
// the boolean key that follows.
constexpr char k_operation_result[] = "operation_result";
constexpr char k_operation_result_boolean[] = "operation_result_boolean";
// Another param_ word whose row has the kind COMM_TOOL_RESULT, like the reference point of blob.
constexpr char k_param_operation[] = "param_operation";
// Four texts of the str tool, the output, strings 1 and 2 and the mismatch mask, are each followed
// by a scalar integer with the length. The length is a value of the run; it is not a limit from
// trStringLength, which has no str rows.
constexpr char k_result_output_string[] = "result_output_string";
constexpr char k_result_output_string_length[] = "result_output_string_length";
// String 1 and string 2 are numbered scalar keys with the number set off by an underscore, unlike
// result_bcr_compare_string1. The spelling has to match exactly.
constexpr char k_result_string_1[] = "result_string_1";
constexpr char k_result_string_1_length[] = "result_string_1_length";
constexpr char k_result_string_2[] = "result_string_2";
constexpr char k_result_string_2_length[] = "result_string_2_length";
// Text like the strings it stands beside, with its own length key.
constexpr char k_result_mismatch_mask[] = "result_mismatch_mask";
constexpr char k_result_mismatch_mask_length[] = "result_mismatch_mask_length";
// An integer and the last of the str keys.
constexpr char k_result_substring_position[] = "result_substring_position";
// Found flag and fit quality are shared by both profile tools under the same ids. By id the search
// stops at the profile_line row, whose group stands first, also for a profile_circle tool.
constexpr char k_result_profile_found[] = "result_profile_found";
constexpr char k_result_fit_quality[] = "result_fit_quality";
// The middle, start and end of the line are three scalar points, so the line can be drawn without
// working it out from angle and length.
constexpr char k_result_line_mid_point[] = "result_line_mid_point";
constexpr char k_result_line_start_point[] = "result_line_start_point";
constexpr char k_result_line_end_point[] = "result_line_end_point";
// The unit is part of the word here, as in the circle's angle keys; result_angle and
// result_coordinate_angle are in degrees too but don't say so.
constexpr char k_result_line_angle_degrees[] = "result_line_angle_degrees";
constexpr char k_result_line_length[] = "result_line_length";
// The worst point is split into a real distance and a point, under two ids whose words differ only
// in the suffix _distance.
constexpr char k_result_line_worst_point_distance[] = "result_line_worst_point_distance";
constexpr char k_result_line_worst_point[] = "result_line_worst_point";
// The circle keys exist for profile_circle only; with TT_PROFILE_LINE they are missed, and
// getResultId returns TR_NONE.
constexpr char k_result_circle_center[] = "result_circle_center";
constexpr char k_result_circle_radius[] = "result_circle_radius";
// Start, end and arc angle are three scalar reals. Start and end are directions that may lie on
// either side of the 0/360 seam, whereas an arc is an extent; the header keeps a separate range
// kind for arcs, which is clamped to 0..360 and never wrapped.
constexpr char k_result_circle_start_angle_degrees[] = "result_circle_start_angle_degrees";
constexpr char k_result_circle_end_angle_degrees[] = "result_circle_end_angle_degrees";
constexpr char k_result_circle_arc_angle_degrees[] = "result_circle_arc_angle_degrees";
// A length, not an angle: it differs from the arc angle key in its last words, and the plain
// min..max test fits it.
constexpr char k_result_circle_arc_length[] = "result_circle_arc_length";
constexpr char k_result_circle_circumference[] = "result_circle_circumference";
// The least and greatest radius are reals and their points follow as separate keys, the same split
// as in the blob radii, though blob says position where these say point.
constexpr char k_result_circle_min_radius[] = "result_circle_min_radius";
constexpr char k_result_circle_max_radius[] = "result_circle_max_radius";
constexpr char k_result_circle_min_radius_point[] = "result_circle_min_radius_point";
constexpr char k_result_circle_max_radius_point[] = "result_circle_max_radius_point";
// The start and stop angles have the row type TT_ANY, so they are found for whatever tool type the
// caller passes, even for the camera. getFirstToolType returns TT_ANY for them. Their rows come
// last, so a group that defined the same word itself would win, because the search takes the first
// match.
constexpr char k_param_start_angle[] = "param_start_angle";
constexpr char k_param_stop_angle[] = "param_stop_angle";

// Short names keep the rows on one line each.
constexpr TrValueType I = TR_INTEGER;
// These short names serve as the fourth and eighth columns of trParams. The value type names and
// the kind names are different enum types, so swapping the two columns in a row doesn't compile.
constexpr TrValueType R = TR_REAL;
// Two reals under one key. With the array flag set, an element is a whole pair, so an index counts
// points and not numbers.
constexpr TrValueType P = TR_POINT;
// Marks text; a length limit is not part of the row and has to be sought in trStringLength.
constexpr TrValueType S = TR_TEXT;
// Also fills the kind of the end row, where it has no meaning, since the searches stop at TT_END
// before they look at any other column.
constexpr CommToolResultType PAR = COMM_TOOL_PARAM;
constexpr CommToolResultType RES = COMM_TOOL_RESULT;
// Used for the execution time extremes and for the two threshold extremes of blob.
constexpr CommToolResultType STA = COMM_TOOL_STAT;
// Used in the tool name rows alone.
constexpr CommToolResultType TXT = COMM_TOOL_TEXT;

}  // namespace

// The position is the meaning: the word at index i names the TOOLTYPE with value i, so pattern is
// 0, blob 2, geo 16 and profile_line 26. Inserting or sorting words without the same change to the
// enum would rename tools. Should TOOLTYPE_COUNT grow without a new word, the unfilled tail
// becomes null and a scan for the null entry ends early. Not each word has rows in trParams:
// template, illadj, fov_obsolete, trigger, inspmgr, focus and comm have none. The groups there
// follow a different order.
const char* const tooltypes[TOOLTYPE_COUNT + 1] = {
    "pattern",      "template",       "blob",         "avggray",  "camera",     "illadj",
    "fov_obsolete", "measure",        "trigger",      "test",     "inspmgr",    "focus",
    "edge",         "object",         "locate",       "comm",     "geo",        "barcode",
    "math",         "colormatch",     "averagecolor", "bead",     "ocr",        "str",
    "coordinate",   "profile_circle", "profile_line", nullptr,
};

// The five rows that every tool group starts with differ only in column 9.
const ToolResultParams_t trParams[TR_PARAMS_ROWS + 1] = {
    // geo
    {TT_GEO, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 1},
    {TT_GEO, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 1},
    {TT_GEO, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 1},
    {TT_GEO, k_result_match_count, TR_RESULT_MATCH_COUNT, I, 0, 1, 0, RES, 1},
    {TT_GEO, k_result_min_match_percent, TR_RESULT_MIN_MATCH_PERCENT, I, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_max_match_percent, TR_RESULT_MAX_MATCH_PERCENT, I, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_match_locations, TR_RESULT_MATCH_LOCATIONS, P, 1, 1, 1, RES, 1},
    {TT_GEO, k_result_match_angles, TR_RESULT_MATCH_ANGLES, R, 1, 1, 1, RES, 1},
    {TT_GEO, k_result_match_percents, TR_RESULT_MATCH_PERCENTS, R, 1, 1, 0, RES, 1},
    {TT_GEO, k_result_match_scales, TR_RESULT_MATCH_SCALES, R, 1, 0, 0, RES, 1},
    {TT_GEO, k_result_match_extra_edges, TR_RESULT_MATCH_EXTRA_EDGES, I, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_match_missing_edges, TR_RESULT_MATCH_MISSING_EDGES, I, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_best_match_rotation, TR_RESULT_BEST_MATCH_ROTATION, R, 0, 0, 1, RES, 1},
    {TT_GEO, k_result_best_match_location_point, TR_RESULT_BEST_MATCH_LOCATION_POINT, P, 0, 0, 1, RES, 1},
    {TT_GEO, k_result_best_match_percent, TR_RESULT_BEST_MATCH_PERCENT, R, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_best_match_scale, TR_RESULT_BEST_MATCH_SCALE, R, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_best_match_extra_edges, TR_RESULT_BEST_MATCH_EXTRA_EDGES, I, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_best_match_missing_edges, TR_RESULT_BEST_MATCH_MISSING_EDGES, I, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_best_match_offset_point, TR_RESULT_BEST_MATCH_OFFSET_POINT, P, 0, 0, 1, RES, 1},
    {TT_GEO, k_result_rotation_origin, TR_RESULT_ROTATION_ORIGIN, P, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_threshold_level, TR_RESULT_THRESHOLD_LEVEL, I, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_angular_resolution, TR_RESULT_ANGULAR_RESOLUTION, R, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_min_scale_used, TR_RESULT_MIN_SCALE_USED, R, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_max_scale_used, TR_RESULT_MAX_SCALE_USED, R, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_max_time_exceeded, TR_RESULT_MAX_TIME_EXCEEDED, I, 0, 0, 0, RES, 0},
    {TT_GEO, k_result_match_angle_min, TR_RESULT_MATCH_ANGLE_MIN, R, 0, 0, 0, RES, 1},
    {TT_GEO, k_result_match_angle_max, TR_RESULT_MATCH_ANGLE_MAX, R, 0, 0, 0, RES, 1},
    {TT_GEO, k_param_rotation_ccw, TR_PARAM_ROTATION_CCW, I, 0, 0, 0, PAR, 1},
    {TT_GEO, k_param_rotation_cw, TR_PARAM_ROTATION_CW, I, 0, 0, 0, PAR, 1},
    {TT_GEO, k_param_rotation_ccw_v2, TR_PARAM_ROTATION_CCW_V2, I, 0, 0, 0, PAR, 1},
    {TT_GEO, k_param_rotation_cw_v2, TR_PARAM_ROTATION_CW_V2, I, 0, 0, 0, PAR, 1},
    // test
    {TT_TEST, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 1},
    {TT_TEST, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 1},
    {TT_TEST, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 0},
    {TT_TEST, k_result_logical_input1, TR_RESULT_LOGICAL_INPUT1, I, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_logical_input2, TR_RESULT_LOGICAL_INPUT2, I, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_logical_input3, TR_RESULT_LOGICAL_INPUT3, I, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_logical_input4, TR_RESULT_LOGICAL_INPUT4, I, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_logical_output, TR_RESULT_LOGICAL_OUTPUT, I, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_bcr_compare_string1, TR_RESULT_BCR_COMPARE_STRING1, S, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_bcr_compare_mask1, TR_RESULT_BCR_COMPARE_MASK1, S, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_bcr_compare_string2, TR_RESULT_BCR_COMPARE_STRING2, S, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_bcr_compare_mask2, TR_RESULT_BCR_COMPARE_MASK2, S, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_bcr_compare_string3, TR_RESULT_BCR_COMPARE_STRING3, S, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_bcr_compare_mask3, TR_RESULT_BCR_COMPARE_MASK3, S, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_bcr_compare_string4, TR_RESULT_BCR_COMPARE_STRING4, S, 0, 0, 0, RES, 1},
    {TT_TEST, k_result_bcr_compare_mask4, TR_RESULT_BCR_COMPARE_MASK4, S, 0, 0, 0, RES, 1},
    // locate
    {TT_LOCATE, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 1},
    {TT_LOCATE, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 1},
    {TT_LOCATE, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 1},
    {TT_LOCATE, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 1},
    {TT_LOCATE, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 1},
    {TT_LOCATE, k_result_edge_offset_point, TR_RESULT_EDGE_OFFSET_POINT, P, 0, 0, 1, RES, 1},
    {TT_LOCATE, k_result_edge_location_point, TR_RESULT_EDGE_LOCATION_POINT, P, 0, 0, 1, RES, 1},
    {TT_LOCATE, k_result_rotation, TR_RESULT_ROTATION, R, 0, 0, 1, RES, 1},
    {TT_LOCATE, k_result_rotation_origin, TR_RESULT_ROTATION_ORIGIN, P, 0, 0, 0, RES, 1},
    {TT_LOCATE, k_param_reference_angle, TR_PARAM_REFERENCE_ANGLE, R, 0, 0, 0, PAR, 1},
    // measure
    {TT_MEASURE, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 1},
    {TT_MEASURE, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 1},
    {TT_MEASURE, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 1},
    {TT_MEASURE, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 1},
    {TT_MEASURE, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 1},
    {TT_MEASURE, k_result_distance, TR_RESULT_DISTANCE, R, 0, 1, 0, RES, 1},
    {TT_MEASURE, k_result_distance_x, TR_RESULT_DISTANCE_X, R, 0, 1, 1, RES, 1},
    {TT_MEASURE, k_result_distance_y, TR_RESULT_DISTANCE_Y, R, 0, 1, 1, RES, 1},
    {TT_MEASURE, k_result_measure_location_point1, TR_RESULT_MEASURE_LOCATION_POINT1, P, 0, 0, 0, RES, 1},
    {TT_MEASURE, k_result_measure_location_point2, TR_RESULT_MEASURE_LOCATION_POINT2, P, 0, 0, 0, RES, 1},
    {TT_MEASURE, k_result_angle, TR_RESULT_ANGLE, R, 0, 1, 1, RES, 0},
    {TT_MEASURE, k_result_point, TR_RESULT_POINT, P, 0, 1, 1, RES, 0},
    // pattern
    {TT_PATTERN, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 1},
    {TT_PATTERN, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 1},
    {TT_PATTERN, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 1},
    {TT_PATTERN, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 1},
    {TT_PATTERN, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 1},
    {TT_PATTERN, k_result_match_acceptance_level_range_min, TR_RESULT_MATCH_ACCEPTANCE_LEVEL_RANGE_MIN, I, 0, 0, 0, RES, 1},
    {TT_PATTERN, k_result_match_acceptance_level_range_max, TR_RESULT_MATCH_ACCEPTANCE_LEVEL_RANGE_MAX, I, 0, 0, 0, RES, 1},
    {TT_PATTERN, k_result_toleranced_acceptance_level, TR_RESULT_TOLERANCED_ACCEPTANCE_LEVEL, I, 0, 0, 0, RES, 1},
    {TT_PATTERN, k_result_rotation_origin, TR_RESULT_ROTATION_ORIGIN, P, 0, 0, 0, RES, 1},
    {TT_PATTERN, k_result_first_match_rotation, TR_RESULT_FIRST_MATCH_ROTATION, R, 0, 1, 1, RES, 1},
    {TT_PATTERN, k_result_first_match_location_point, TR_RESULT_FIRST_MATCH_LOCATION_POINT, P, 0, 1, 1, RES, 1},
    {TT_PATTERN, k_result_first_match_NGC_value, TR_RESULT_FIRST_MATCH_NGC_VALUE, R, 0, 0, 0, RES, 1},
    {TT_PATTERN, k_result_match_count, TR_RESULT_MATCH_COUNT, I, 0, 1, 0, RES, 1},
    {TT_PATTERN, k_result_first_match_offset_point, TR_RESULT_FIRST_MATCH_OFFSET_POINT, P, 0, 0, 1, RES, 1},
    {TT_PATTERN, k_result_pattern_locations, TR_RESULT_PATTERN_LOCATIONS, P, 1, 1, 1, RES, 1},
    {TT_PATTERN, k_result_pattern_rotations, TR_RESULT_PATTERN_ROTATIONS, R, 1, 1, 1, RES, 1},
    {TT_PATTERN, k_result_pattern_NGC_values, TR_RESULT_PATTERN_NGC_VALUES, R, 1, 1, 0, RES, 1},
    // blob
    {TT_BLOB, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 1},
    {TT_BLOB, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 1},
    {TT_BLOB, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 1},
    {TT_BLOB, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 1},
    {TT_BLOB, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 1},
    {TT_BLOB, k_result_status, TR_RESULT_STATUS, I, 0, 0, 0, RES, 11},
    {TT_BLOB, k_result_num_blobs, TR_RESULT_NUM_BLOBS, I, 0, 1, 0, RES, 1},
    {TT_BLOB, k_result_total_area, TR_RESULT_TOTAL_AREA, I, 0, 1, 0, RES, 1},
    {TT_BLOB, k_result_threshold, TR_RESULT_THRESHOLD, I, 0, 0, 0, RES, 1},
    {TT_BLOB, k_result_threshold_min, TR_RESULT_THRESHOLD_MIN, I, 0, 0, 0, STA, 1},
    {TT_BLOB, k_result_threshold_max, TR_RESULT_THRESHOLD_MAX, I, 0, 0, 0, STA, 1},
    {TT_BLOB, k_result_largest_blob_area, TR_RESULT_LARGEST_BLOB_AREA, I, 0, 1, 0, RES, 1},
    {TT_BLOB, k_result_largest_blob_location, TR_RESULT_LARGEST_BLOB_LOCATION, P, 0, 1, 1, RES, 1},
    {TT_BLOB, k_result_largest_blob_perimeter, TR_RESULT_LARGEST_BLOB_PERIMETER, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_largest_blob_compactness, TR_RESULT_LARGEST_BLOB_COMPACTNESS, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_largest_blob_major_axis_length, TR_RESULT_LARGEST_BLOB_MAJOR_AXIS_LENGTH, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_largest_blob_minor_axis_length, TR_RESULT_LARGEST_BLOB_MINOR_AXIS_LENGTH, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_largest_blob_major_axis_angle, TR_RESULT_LARGEST_BLOB_MAJOR_AXIS_ANGLE, R, 0, 1, 1, RES, 11},
    {TT_BLOB, k_result_largest_blob_eccentricity, TR_RESULT_LARGEST_BLOB_ECCENTRICITY, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_largest_blob_min_radius, TR_RESULT_LARGEST_BLOB_MIN_RADIUS, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_largest_blob_max_radius, TR_RESULT_LARGEST_BLOB_MAX_RADIUS, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_largest_blob_min_radius_position, TR_RESULT_LARGEST_BLOB_MIN_RADIUS_POSITION, P, 0, 1, 1, RES, 11},
    {TT_BLOB, k_result_largest_blob_max_radius_position, TR_RESULT_LARGEST_BLOB_MAX_RADIUS_POSITION, P, 0, 1, 1, RES, 11},
    {TT_BLOB, k_result_smallest_blob_area, TR_RESULT_SMALLEST_BLOB_AREA, I, 0, 1, 0, RES, 1},
    {TT_BLOB, k_result_smallest_blob_location, TR_RESULT_SMALLEST_BLOB_LOCATION, P, 0, 1, 1, RES, 1},
    {TT_BLOB, k_result_smallest_blob_perimeter, TR_RESULT_SMALLEST_BLOB_PERIMETER, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_smallest_blob_compactness, TR_RESULT_SMALLEST_BLOB_COMPACTNESS, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_smallest_blob_major_axis_length, TR_RESULT_SMALLEST_BLOB_MAJOR_AXIS_LENGTH, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_smallest_blob_minor_axis_length, TR_RESULT_SMALLEST_BLOB_MINOR_AXIS_LENGTH, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_smallest_blob_major_axis_angle, TR_RESULT_SMALLEST_BLOB_MAJOR_AXIS_ANGLE, R, 0, 1, 1, RES, 11},
    {TT_BLOB, k_result_smallest_blob_eccentricity, TR_RESULT_SMALLEST_BLOB_ECCENTRICITY, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_smallest_blob_min_radius, TR_RESULT_SMALLEST_BLOB_MIN_RADIUS, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_smallest_blob_max_radius, TR_RESULT_SMALLEST_BLOB_MAX_RADIUS, R, 0, 1, 0, RES, 11},
    {TT_BLOB, k_result_smallest_blob_min_radius_position, TR_RESULT_SMALLEST_BLOB_MIN_RADIUS_POSITION, P, 0, 1, 1, RES, 11},
    {TT_BLOB, k_result_smallest_blob_max_radius_position, TR_RESULT_SMALLEST_BLOB_MAX_RADIUS_POSITION, P, 0, 1, 1, RES, 11},
    {TT_BLOB, k_param_reference_point, TR_PARAM_REFERENCE_POINT, P, 0, 0, 0, RES, 18},
    {TT_BLOB, k_param_reference_angle, TR_PARAM_REFERENCE_ANGLE_BLOB, R, 0, 0, 0, PAR, 18},
    {TT_BLOB, k_result_offset, TR_RESULT_OFFSET, P, 0, 0, 1, RES, 18},
    {TT_BLOB, k_result_rotation, TR_RESULT_ROTATION_BLOB, R, 0, 0, 1, RES, 18},
    {TT_BLOB, k_result_location_point, TR_RESULT_LOCATION_POINT, P, 0, 0, 1, RES, 18},
    {TT_BLOB, k_result_areas, TR_RESULT_AREAS, I, 1, 1, 0, RES, 11},
    {TT_BLOB, k_result_locations, TR_RESULT_LOCATIONS, P, 1, 1, 1, RES, 11},
    {TT_BLOB, k_result_perimeters, TR_RESULT_PERIMETERS, R, 1, 1, 0, RES, 11},
    {TT_BLOB, k_result_compactnesses, TR_RESULT_COMPACTNESSES, R, 1, 1, 0, RES, 11},
    {TT_BLOB, k_result_major_axis_lengths, TR_RESULT_MAJOR_AXIS_LENGTHS, R, 1, 1, 0, RES, 11},
    {TT_BLOB, k_result_minor_axis_lengths, TR_RESULT_MINOR_AXIS_LENGTHS, R, 1, 1, 0, RES, 11},
    {TT_BLOB, k_result_major_axis_angles, TR_RESULT_MAJOR_AXIS_ANGLES, R, 1, 1, 1, RES, 11},
    {TT_BLOB, k_result_eccentricities, TR_RESULT_ECCENTRICITIES, R, 1, 1, 0, RES, 11},
    {TT_BLOB, k_result_min_radii, TR_RESULT_MIN_RADII, R, 1, 1, 0, RES, 11},
    {TT_BLOB, k_result_max_radii, TR_RESULT_MAX_RADII, R, 1, 1, 0, RES, 11},
    {TT_BLOB, k_result_min_radius_positions, TR_RESULT_MIN_RADIUS_POSITIONS, P, 1, 1, 1, RES, 11},
    {TT_BLOB, k_result_max_radius_positions, TR_RESULT_MAX_RADIUS_POSITIONS, P, 1, 1, 1, RES, 11},
    {TT_BLOB, k_param_major_axis_angle_min, TR_PARAM_MAJOR_AXIS_ANGLE_MIN, R, 0, 0, 0, PAR, 11},
    {TT_BLOB, k_param_major_axis_angle_max, TR_PARAM_MAJOR_AXIS_ANGLE_MAX, R, 0, 0, 0, PAR, 11},
    // avggray
    {TT_AVGGRAY, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 1},
    {TT_AVGGRAY, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 1},
    {TT_AVGGRAY, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 1},
    {TT_AVGGRAY, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 1},
    {TT_AVGGRAY, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 1},
    {TT_AVGGRAY, k_result_status, TR_RESULT_STATUS_AVGGRAY, I, 0, 0, 0, RES, 1},
    {TT_AVGGRAY, k_result_average, TR_RESULT_AVERAGE, I, 0, 1, 0, RES, 1},
    {TT_AVGGRAY, k_result_std_dev, TR_RESULT_STD_DEV, R, 0, 1, 0, RES, 13},
    // edge
    {TT_EDGE, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 1},
    {TT_EDGE, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 1},
    {TT_EDGE, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 1},
    {TT_EDGE, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 1},
    {TT_EDGE, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 1},
    {TT_EDGE, k_result_bright_to_dark_edge_count, TR_RESULT_BRIGHT_TO_DARK_EDGE_COUNT, I, 0, 1, 0, RES, 1},
    {TT_EDGE, k_result_dark_to_bright_edge_count, TR_RESULT_DARK_TO_BRIGHT_EDGE_COUNT, I, 0, 1, 0, RES, 1},
    {TT_EDGE, k_result_total_edge_count, TR_RESULT_TOTAL_EDGE_COUNT, I, 0, 1, 0, RES, 1},
    {TT_EDGE, k_result_edge_locations, TR_RESULT_EDGE_LOCATIONS, P, 1, 1, 1, RES, 1},
    {TT_EDGE, k_result_max_edge_strength, TR_RESULT_MAX_EDGE_STRENGTH, I, 0, 1, 0, RES, 1},
    // object
    {TT_OBJECT, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 1},
    {TT_OBJECT, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 1},
    {TT_OBJECT, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 1},
    {TT_OBJECT, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 1},
    {TT_OBJECT, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 1},
    {TT_OBJECT, k_result_bright_object_count, TR_RESULT_BRIGHT_OBJECT_COUNT, I, 0, 1, 0, RES, 1},
    {TT_OBJECT, k_result_dark_object_count, TR_RESULT_DARK_OBJECT_COUNT, I, 0, 1, 0, RES, 1},
    {TT_OBJECT, k_result_total_object_count, TR_RESULT_TOTAL_OBJECT_COUNT, I, 0, 1, 0, RES, 1},
    {TT_OBJECT, k_result_min_bright_object_width, TR_RESULT_MIN_BRIGHT_OBJECT_WIDTH, R, 0, 1, 0, RES, 1},
    {TT_OBJECT, k_result_max_bright_object_width, TR_RESULT_MAX_BRIGHT_OBJECT_WIDTH, R, 0, 1, 0, RES, 1},
    {TT_OBJECT, k_result_min_dark_object_width, TR_RESULT_MIN_DARK_OBJECT_WIDTH, R, 0, 1, 0, RES, 1},
    {TT_OBJECT, k_result_max_dark_object_width, TR_RESULT_MAX_DARK_OBJECT_WIDTH, R, 0, 1, 0, RES, 1},
    {TT_OBJECT, k_result_object_widths, TR_RESULT_OBJECT_WIDTHS, R, 1, 1, 0, RES, 1},
    {TT_OBJECT, k_result_object_locations, TR_RESULT_OBJECT_LOCATIONS, P, 1, 1, 1, RES, 1},
    {TT_OBJECT, k_result_max_edge_strength, TR_RESULT_MAX_EDGE_STRENGTH, I, 0, 1, 0, RES, 1},
    // barcode
    {TT_BARCODE, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 1},
    {TT_BARCODE, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 1},
    {TT_BARCODE, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 1},
    {TT_BARCODE, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 1},
    {TT_BARCODE, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 1},
    {TT_BARCODE, k_result_number_of_barcodes_found, TR_RESULT_NUMBER_OF_BARCODES_FOUND, I, 0, 1, 0, RES, 1},
    {TT_BARCODE, k_result_barcode_type, TR_RESULT_BARCODE_TYPE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_data_read_from_barcode, TR_RESULT_DATA_READ_FROM_BARCODE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_number_of_data_elements_read, TR_RESULT_NUMBER_OF_DATA_ELEMENTS_READ, I, 1, 1, 0, RES, 1},
    {TT_BARCODE, k_result_barcode_read_status, TR_RESULT_BARCODE_READ_STATUS, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_symbol_type, TR_RESULT_SYMBOL_TYPE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_2d_symbol_dimensions, TR_RESULT_2D_SYMBOL_DIMENSIONS, P, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_coordinates_of_barcodes_found, TR_RESULT_COORDINATES_OF_BARCODES_FOUND, P, 1, 1, 1, RES, 1},
    {TT_BARCODE, k_result_symbol_contrast, TR_RESULT_SYMBOL_CONTRAST, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_vertical_print_growth, TR_RESULT_VERTICAL_PRINT_GROWTH, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_horizontal_print_growth, TR_RESULT_HORIZONTAL_PRINT_GROWTH, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_axial_nonuniformity, TR_RESULT_AXIAL_NONUNIFORMITY, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_fixed_pattern_damage, TR_RESULT_FIXED_PATTERN_DAMAGE, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_qz_damage, TR_RESULT_QZ_DAMAGE, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_grid_nonuniformity, TR_RESULT_GRID_NONUNIFORMITY, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_unused_error_correction, TR_RESULT_UNUSED_ERROR_CORRECTION, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_overall_grade, TR_RESULT_OVERALL_GRADE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_decode_grade, TR_RESULT_DECODE_GRADE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_min_reflectance, TR_RESULT_MIN_REFLECTANCE, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_max_reflectance, TR_RESULT_MAX_REFLECTANCE, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_global_threshold, TR_RESULT_GLOBAL_THRESHOLD, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_min_edge_contrast, TR_RESULT_MIN_EDGE_CONTRAST, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_modulation, TR_RESULT_MODULATION, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_defects, TR_RESULT_DEFECTS, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_decodability, TR_RESULT_DECODABILITY, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_width_height_proportion, TR_RESULT_WIDTH_HEIGHT_PROPORTION, R, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_symbol_contrast_grade, TR_RESULT_SYMBOL_CONTRAST_GRADE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_axial_nonuniformity_grade, TR_RESULT_AXIAL_NONUNIFORMITY_GRADE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_grid_nonuniformity_grade, TR_RESULT_GRID_NONUNIFORMITY_GRADE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_fixed_pattern_damage_grade, TR_RESULT_FIXED_PATTERN_DAMAGE_GRADE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_qz_damage_grade, TR_RESULT_QZ_DAMAGE_GRADE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_unused_error_correction_grade, TR_RESULT_UNUSED_ERROR_CORRECTION_GRADE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_modulation_grade, TR_RESULT_MODULATION_GRADE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_min_reflectance_grade, TR_RESULT_MIN_REFLECTANCE_GRADE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_min_edge_contrast_grade, TR_RESULT_MIN_EDGE_CONTRAST_GRADE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_defects_grade, TR_RESULT_DEFECTS_GRADE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_decodability_grade, TR_RESULT_DECODABILITY_GRADE, S, 1, 0, 0, RES, 1},
    {TT_BARCODE, k_result_reflectance_bar_ecmin, TR_RESULT_REFLECTANCE_BAR_ECMIN, R, 1, 0, 0, RES, 0},
    {TT_BARCODE, k_result_reflectance_space_ecmin, TR_RESULT_REFLECTANCE_SPACE_ECMIN, R, 1, 0, 0, RES, 0},
    {TT_BARCODE, k_result_ern_max, TR_RESULT_ERN_MAX, R, 1, 0, 0, RES, 0},
    {TT_BARCODE, k_result_max_time_exceeded, TR_RESULT_MAX_TIME_EXCEEDED, I, 0, 0, 0, RES, 0},
    {TT_BARCODE, k_tool_status, TR_TOOL_STATUS, I, 0, 0, 0, RES, 1},
    // colormatch
    {TT_COLORMATCH, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 1},
    {TT_COLORMATCH, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 1},
    {TT_COLORMATCH, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 1},
    {TT_COLORMATCH, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 1},
    {TT_COLORMATCH, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 1},
    {TT_COLORMATCH, k_result_match_percent, TR_RESULT_MATCH_PERCENT, I, 0, 1, 0, RES, 1},
    {TT_COLORMATCH, k_param_match_percent_threshold, TR_PARAM_MATCH_PERCENT_THRESHOLD, I, 0, 0, 0, PAR, 1},
    {TT_COLORMATCH, k_result_color_match_test_result, TR_RESULT_COLOR_MATCH_TEST_RESULT, I, 0, 1, 0, RES, 1},
    {TT_COLORMATCH, k_result_brightness, TR_RESULT_BRIGHTNESS, I, 0, 1, 0, RES, 1},
    {TT_COLORMATCH, k_result_brightness_lower_limit, TR_RESULT_BRIGHTNESS_LOWER_LIMIT, I, 0, 0, 0, RES, 1},
    // ocr
    {TT_OCR, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 13},
    {TT_OCR, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 13},
    {TT_OCR, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 13},
    {TT_OCR, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 13},
    {TT_OCR, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 13},
    {TT_OCR, k_result_ocr_string, TR_RESULT_OCR_STRING, S, 0, 0, 0, RES, 13},
    {TT_OCR, k_result_string_length, TR_RESULT_STRING_LENGTH, I, 0, 1, 0, RES, 13},
    {TT_OCR, k_result_character_scores, TR_RESULT_CHARACTER_SCORES, I, 1, 1, 0, RES, 13},
    {TT_OCR, k_result_ocv_success, TR_RESULT_OCV_SUCCESS, I, 0, 1, 0, RES, 13},
    {TT_OCR, k_tool_status, TR_TOOL_STATUS_OCR, S, 0, 0, 0, RES, 13},
    {TT_OCR, k_ocv_expected_string, TR_OCV_EXPECTED_STRING, S, 0, 0, 0, RES, 13},
    {TT_OCR, k_result_max_time_exceeded, TR_RESULT_MAX_TIME_EXCEEDED, I, 0, 0, 0, RES, 13},
    {TT_OCR, k_param_deslant_angle, TR_PARAM_DESLANT_ANGLE, I, 0, 0, 0, PAR, 13},
    // math
    {TT_MATH, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 1},
    {TT_MATH, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 1},
    {TT_MATH, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 1},
    {TT_MATH, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 1},
    {TT_MATH, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 1},
    {TT_MATH, k_result_output, TR_RESULT_OUTPUT, R, 0, 1, 1, RES, 1},
    // coordinate
    {TT_COORDINATE, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 17},
    {TT_COORDINATE, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 17},
    {TT_COORDINATE, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 17},
    {TT_COORDINATE, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 17},
    {TT_COORDINATE, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 17},
    {TT_COORDINATE, k_result_coordinate_x, TR_RESULT_COORDINATE_X, R, 0, 1, 1, RES, 17},
    {TT_COORDINATE, k_result_coordinate_y, TR_RESULT_COORDINATE_Y, R, 0, 1, 1, RES, 17},
    {TT_COORDINATE, k_result_coordinate_angle, TR_RESULT_COORDINATE_ANGLE, R, 0, 1, 1, RES, 17},
    {TT_COORDINATE, k_tool_status, TR_TOOL_STATUS, S, 0, 0, 0, RES, 17},
    // averagecolor
    {TT_AVERAGECOLOR, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 13},
    {TT_AVERAGECOLOR, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 13},
    {TT_AVERAGECOLOR, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 13},
    {TT_AVERAGECOLOR, k_result_status, TR_RESULT_STATUS_AVERAGECOLOR, I, 0, 0, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_red_average, TR_RESULT_RED_AVERAGE, I, 0, 1, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_red_std_dev, TR_RESULT_RED_STD_DEV, R, 0, 1, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_green_average, TR_RESULT_GREEN_AVERAGE, I, 0, 1, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_green_std_dev, TR_RESULT_GREEN_STD_DEV, R, 0, 1, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_blue_average, TR_RESULT_BLUE_AVERAGE, I, 0, 1, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_blue_std_dev, TR_RESULT_BLUE_STD_DEV, R, 0, 1, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_hue_average, TR_RESULT_HUE_AVERAGE, I, 0, 1, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_hue_std_dev, TR_RESULT_HUE_STD_DEV, R, 0, 1, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_saturation_average, TR_RESULT_SATURATION_AVERAGE, I, 0, 1, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_saturation_std_dev, TR_RESULT_SATURATION_STD_DEV, R, 0, 1, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_intensity_average, TR_RESULT_INTENSITY_AVERAGE, I, 0, 1, 0, RES, 13},
    {TT_AVERAGECOLOR, k_result_intensity_std_dev, TR_RESULT_INTENSITY_STD_DEV, R, 0, 1, 0, RES, 13},
    // bead
    {TT_BEAD, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 0},
    {TT_BEAD, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 0},
    {TT_BEAD, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 0},
    {TT_BEAD, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 0},
    {TT_BEAD, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 0},
    {TT_BEAD, k_result_status, TR_RESULT_STATUS_BEAD, I, 0, 0, 0, RES, 0},
    {TT_BEAD, k_result_minimum_width_found, TR_RESULT_MINIMUM_WIDTH_FOUND, R, 0, 1, 0, RES, 0},
    {TT_BEAD, k_result_maximum_width_found, TR_RESULT_MAXIMUM_WIDTH_FOUND, R, 0, 1, 0, RES, 0},
    {TT_BEAD, k_result_average_width_found, TR_RESULT_AVERAGE_WIDTH_FOUND, R, 0, 1, 0, RES, 0},
    {TT_BEAD, k_result_threshold_used, TR_RESULT_THRESHOLD_USED, I, 0, 1, 0, RES, 0},
    {TT_BEAD, k_result_number_of_good_regions, TR_RESULT_NUMBER_OF_GOOD_REGIONS, I, 0, 1, 0, RES, 0},
    {TT_BEAD, k_result_total_length_of_good_regions, TR_RESULT_TOTAL_LENGTH_OF_GOOD_REGIONS, R, 0, 1, 0, RES, 0},
    {TT_BEAD, k_result_good_region_lengths, TR_RESULT_GOOD_REGION_LENGTHS, R, 1, 1, 0, RES, 0},
    {TT_BEAD, k_result_longest_good_region_length, TR_RESULT_LONGEST_GOOD_REGION_LENGTH, R, 0, 1, 0, RES, 0},
    {TT_BEAD, k_result_number_of_narrow_regions, TR_RESULT_NUMBER_OF_NARROW_REGIONS, I, 0, 1, 0, RES, 0},
    {TT_BEAD, k_result_total_length_of_narrow_regions, TR_RESULT_TOTAL_LENGTH_OF_NARROW_REGIONS, R, 0, 1, 0, RES, 0},
    {TT_BEAD, k_result_narrow_region_lengths, TR_RESULT_NARROW_REGION_LENGTHS, R, 1, 1, 0, RES, 0},
    {TT_BEAD, k_result_longest_narrow_region_length, TR_RESULT_LONGEST_NARROW_REGION_LENGTH, R, 0, 1, 0, RES, 0},
    {TT_BEAD, k_result_number_of_wide_regions, TR_RESULT_NUMBER_OF_WIDE_REGIONS, I, 0, 1, 0, RES, 0},
    {TT_BEAD, k_result_total_length_of_wide_regions, TR_RESULT_TOTAL_LENGTH_OF_WIDE_REGIONS, R, 0, 1, 0, RES, 0},
    {TT_BEAD, k_result_wide_region_lengths, TR_RESULT_WIDE_REGION_LENGTHS, R, 1, 1, 0, RES, 0},
    {TT_BEAD, k_result_longest_wide_region_length, TR_RESULT_LONGEST_WIDE_REGION_LENGTH, R, 0, 1, 0, RES, 0},
    // camera
    {TT_CAMERA, k_frame_count, TR_FRAME_COUNT, I, 0, 0, 0, RES, 1},
    // str
    {TT_STR, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 1},
    {TT_STR, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 1},
    {TT_STR, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 1},
    {TT_STR, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 1},
    {TT_STR, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 1},
    {TT_STR, k_operation_result, TR_OPERATION_RESULT, S, 0, 0, 0, RES, 1},
    {TT_STR, k_operation_result_boolean, TR_OPERATION_RESULT_BOOLEAN, I, 0, 0, 0, RES, 1},
    {TT_STR, k_param_operation, TR_PARAM_OPERATION, S, 0, 0, 0, RES, 1},
    {TT_STR, k_result_output_string, TR_RESULT_OUTPUT_STRING, S, 0, 0, 0, RES, 1},
    {TT_STR, k_result_output_string_length, TR_RESULT_OUTPUT_STRING_LENGTH, I, 0, 1, 0, RES, 1},
    {TT_STR, k_result_string_1, TR_RESULT_STRING_1, S, 0, 0, 0, RES, 1},
    {TT_STR, k_result_string_1_length, TR_RESULT_STRING_1_LENGTH, I, 0, 0, 0, RES, 1},
    {TT_STR, k_result_string_2, TR_RESULT_STRING_2, S, 0, 0, 0, RES, 1},
    {TT_STR, k_result_string_2_length, TR_RESULT_STRING_2_LENGTH, I, 0, 0, 0, RES, 1},
    {TT_STR, k_result_mismatch_mask, TR_RESULT_MISMATCH_MASK, S, 0, 0, 0, RES, 1},
    {TT_STR, k_result_mismatch_mask_length, TR_RESULT_MISMATCH_MASK_LENGTH, I, 0, 0, 0, RES, 1},
    {TT_STR, k_result_substring_position, TR_RESULT_SUBSTRING_POSITION, I, 0, 0, 0, RES, 1},
    // profile_line
    {TT_PROFILE_LINE, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 23},
    {TT_PROFILE_LINE, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 23},
    {TT_PROFILE_LINE, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 23},
    {TT_PROFILE_LINE, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 23},
    {TT_PROFILE_LINE, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 23},
    {TT_PROFILE_LINE, k_tool_status, TR_TOOL_STATUS, I, 0, 0, 0, RES, 23},
    {TT_PROFILE_LINE, k_result_profile_found, TR_RESULT_PROFILE_FOUND, I, 0, 0, 0, RES, 23},
    {TT_PROFILE_LINE, k_result_fit_quality, TR_RESULT_FIT_QUALITY, R, 0, 1, 0, RES, 23},
    {TT_PROFILE_LINE, k_result_line_mid_point, TR_RESULT_LINE_MID_POINT, P, 0, 0, 1, RES, 23},
    {TT_PROFILE_LINE, k_result_line_start_point, TR_RESULT_LINE_START_POINT, P, 0, 0, 1, RES, 23},
    {TT_PROFILE_LINE, k_result_line_end_point, TR_RESULT_LINE_END_POINT, P, 0, 0, 1, RES, 23},
    {TT_PROFILE_LINE, k_result_line_angle_degrees, TR_RESULT_LINE_ANGLE_DEGREES, R, 0, 1, 1, RES, 23},
    {TT_PROFILE_LINE, k_result_line_length, TR_RESULT_LINE_LENGTH, R, 0, 1, 0, RES, 23},
    {TT_PROFILE_LINE, k_result_line_worst_point_distance, TR_RESULT_LINE_WORST_POINT_DISTANCE, R, 0, 1, 0, RES, 23},
    {TT_PROFILE_LINE, k_result_line_worst_point, TR_RESULT_LINE_WORST_POINT, P, 0, 0, 1, RES, 23},
    // profile_circle
    {TT_PROFILE_CIRCLE, k_param_tool_name, TR_PARAM_TOOL_NAME, S, 0, 0, 0, TXT, 23},
    {TT_PROFILE_CIRCLE, k_result_success, TR_RESULT_SUCCESS, I, 0, 0, 0, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_execution_time, TR_RESULT_EXECUTION_TIME, R, 0, 0, 0, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_execution_time_min, TR_RESULT_EXECUTION_TIME_MIN, R, 0, 0, 0, STA, 23},
    {TT_PROFILE_CIRCLE, k_result_execution_time_max, TR_RESULT_EXECUTION_TIME_MAX, R, 0, 0, 0, STA, 23},
    {TT_PROFILE_CIRCLE, k_tool_status, TR_TOOL_STATUS, I, 0, 0, 0, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_profile_found, TR_RESULT_PROFILE_FOUND, I, 0, 0, 0, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_fit_quality, TR_RESULT_FIT_QUALITY, R, 0, 1, 0, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_circle_center, TR_RESULT_CIRCLE_CENTER, P, 0, 0, 1, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_circle_radius, TR_RESULT_CIRCLE_RADIUS, R, 0, 1, 0, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_circle_start_angle_degrees, TR_RESULT_CIRCLE_START_ANGLE_DEGREES, R, 0, 1, 0, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_circle_end_angle_degrees, TR_RESULT_CIRCLE_END_ANGLE_DEGREES, R, 0, 1, 0, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_circle_arc_angle_degrees, TR_RESULT_CIRCLE_ARC_ANGLE_DEGREES, R, 0, 1, 0, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_circle_arc_length, TR_RESULT_CIRCLE_ARC_LENGTH, R, 0, 1, 0, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_circle_circumference, TR_RESULT_CIRCLE_CIRCUMFERENCE, R, 0, 1, 0, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_circle_min_radius, TR_RESULT_CIRCLE_MIN_RADIUS, R, 0, 1, 0, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_circle_max_radius, TR_RESULT_CIRCLE_MAX_RADIUS, R, 0, 1, 0, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_circle_min_radius_point, TR_RESULT_CIRCLE_MIN_RADIUS_POINT, P, 0, 0, 1, RES, 23},
    {TT_PROFILE_CIRCLE, k_result_circle_max_radius_point, TR_RESULT_CIRCLE_MAX_RADIUS_POINT, P, 0, 0, 1, RES, 23},
    // any tool
    {TT_ANY, k_param_start_angle, TR_PARAM_START_ANGLE, R, 0, 0, 0, PAR, 12},
    {TT_ANY, k_param_stop_angle, TR_PARAM_STOP_ANGLE, R, 0, 0, 0, PAR, 12},
    {TT_END, nullptr, TR_NONE, TrValueType{0}, 0, 0, 0, PAR, 0},
};

// Sixteen barcode rows and the TT_END row that stops the search. A new limit goes before TT_END
// and needs TR_STRING_LENGTH_ROWS raised, or the array has too many initialisers and doesn't
// compile. Placed after TT_END it would never be reached. The ids must be those of trParams,
// because GetMaxStringLength compares the id and the type and ignores the key. For example,
// TT_BARCODE or TT_ANY with TR_RESULT_SYMBOL_TYPE gives 15, whereas TT_OCR with the same id gives
// false.
const ToolResultStringLength_t trStringLength[TR_STRING_LENGTH_ROWS + 1] = {
    {TT_BARCODE, k_result_barcode_type, TR_RESULT_BARCODE_TYPE, 7},
    {TT_BARCODE, k_result_barcode_read_status, TR_RESULT_BARCODE_READ_STATUS, 40},
    {TT_BARCODE, k_result_symbol_type, TR_RESULT_SYMBOL_TYPE, 15},
    {TT_BARCODE, k_result_overall_grade, TR_RESULT_OVERALL_GRADE, 2},
    {TT_BARCODE, k_result_decode_grade, TR_RESULT_DECODE_GRADE, 2},
    {TT_BARCODE, k_result_symbol_contrast_grade, TR_RESULT_SYMBOL_CONTRAST_GRADE, 2},
    {TT_BARCODE, k_result_axial_nonuniformity_grade, TR_RESULT_AXIAL_NONUNIFORMITY_GRADE, 2},
    {TT_BARCODE, k_result_grid_nonuniformity_grade, TR_RESULT_GRID_NONUNIFORMITY_GRADE, 2},
    {TT_BARCODE, k_result_fixed_pattern_damage_grade, TR_RESULT_FIXED_PATTERN_DAMAGE_GRADE, 2},
    {TT_BARCODE, k_result_qz_damage_grade, TR_RESULT_QZ_DAMAGE_GRADE, 2},
    {TT_BARCODE, k_result_unused_error_correction_grade, TR_RESULT_UNUSED_ERROR_CORRECTION_GRADE, 2},
    {TT_BARCODE, k_result_modulation_grade, TR_RESULT_MODULATION_GRADE, 2},
    {TT_BARCODE, k_result_min_reflectance_grade, TR_RESULT_MIN_REFLECTANCE_GRADE, 2},
    {TT_BARCODE, k_result_min_edge_contrast_grade, TR_RESULT_MIN_EDGE_CONTRAST_GRADE, 2},
    {TT_BARCODE, k_result_defects_grade, TR_RESULT_DEFECTS_GRADE, 2},
    {TT_BARCODE, k_result_decodability_grade, TR_RESULT_DECODABILITY_GRADE, 2},
    {TT_END, nullptr, TR_NONE, 0},
};

}  // namespace lmsx
