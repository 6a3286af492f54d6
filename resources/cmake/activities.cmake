# The activity files, written at build time by tools/activities from their
# manifests in resources/activities/: the edition's own "Melvane.act" in the
# folder itself, every other manifest an exercise in MVRes/Exercises/.
if(TARGET melvane_activity_files)
  file(GLOB activity_manifests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/activities/*.manifest)
  file(MAKE_DIRECTORY ${MVRES_DIR}/Exercises)
  # The intervals' names, which the manifests' interval lines must use.
  set(activity_interval_names ${PROJECT_SOURCE_DIR}/resources/strings/lists.strings)
  foreach(activity_manifest IN LISTS activity_manifests)
    get_filename_component(activity_name ${activity_manifest} NAME_WE)
    if(activity_name STREQUAL "Melvane")
      set(activity_file ${MVRES_DIR}/Melvane.act)
    else()
      set(activity_file ${MVRES_DIR}/Exercises/${activity_name}.act)
    endif()
    add_custom_command(
      OUTPUT ${activity_file}
      COMMAND $<TARGET_FILE:melvane_activity_files> ${activity_manifest} ${activity_file} ${activity_interval_names}
      DEPENDS melvane_activity_files ${activity_manifest} ${activity_interval_names}
      COMMENT "Writing the activity file ${activity_name}.act"
      VERBATIM)
    list(APPEND MELVANE_RESOURCE_OUTPUTS ${activity_file})
  endforeach()
endif()
