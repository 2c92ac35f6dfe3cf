# The Java binding: a JDK (17 or later) for the jar, the headers javac writes for its
# natives and the JNI headers. The library does not link the VM: the VM loads it.
# Without a JDK the binding is left out of the build (VORLEX_JAVA is then OFF).
find_package(Java 17 COMPONENTS Development)
set(VORLEX_JAVA OFF)
if(Java_FOUND)
  # The JNI headers of the JDK whose javac builds the jar.
  if(NOT DEFINED ENV{JAVA_HOME})
    get_filename_component(vorlex_javac_real "${Java_JAVAC_EXECUTABLE}" REALPATH)
    get_filename_component(vorlex_java_home "${vorlex_javac_real}" DIRECTORY)
    get_filename_component(vorlex_java_home "${vorlex_java_home}" DIRECTORY)
    set(JAVA_HOME "${vorlex_java_home}")
  endif()
  find_package(JNI COMPONENTS JVM)
  if(JNI_FOUND)
    set(VORLEX_JAVA ON)
    include(UseJava)
  endif()
endif()
if(NOT VORLEX_JAVA)
  message(STATUS "No JDK 17 with JNI headers: the Java binding is not built")
endif()
