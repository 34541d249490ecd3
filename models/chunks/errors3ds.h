#pragma once
// The 3D Studio reader's exception and its message table.
#include <string>

#include "platform/rtl/exceptions.h"

namespace pictorra {

class E3DSError : public Exception {
 public:
  using Exception::Exception;
};

// The message table. "\r" is a carriage return, kept as the texts have always had it.
inline constexpr char error3ds_no_mem[] = "Not enough memory to complete operation.";
inline constexpr char error3ds_invalid_arg[] =
    "The argument passed to the function is invalid.\r"
    "Usually caused by a nil pointer or an out of range numeric argument.";
inline constexpr char error3ds_invalid_data[] =
    "The structure passed as an argument to the function has\r"
    "invalid or out of range data in its fields.";
inline constexpr char error3ds_invalid_chunk[] =
    "An invalid Chunk structure was encountered while reading\r"
    "the database. Usually caused by a corrupt database or file.";
inline constexpr char error3ds_invalid_database[] = "The database passed as an argument has not be created yet.";
inline constexpr char error3ds_wrong_database[] =
    "The database passed as an argument is the wrong kind of\r"
    "database for this function.";
inline constexpr char error3ds_unfound_chunk[] =
    "The database is missing important file chunks needed to\r"
    "fill out the requested structure. Usually caused by a corrupt database or file.";
inline constexpr char error3ds_wrong_object[] =
    "The Name passed to the functions exists but is not the type of object asked for.\r"
    "For example asking for a mesh object with the GetCameraByName3DS function.";
inline constexpr char error3ds_no_such_file[] = "The FileName passed as an argument for reading does not exist.";
inline constexpr char error3ds_init_failed[] = "Failed to initialize structure passed as an argument.";
inline constexpr char error3ds_opening_file[] = "Could not open requested file.";
inline constexpr char error3ds_closing_file[] = "Could not close requested file.";
inline constexpr char error3ds_reading_file[] = "Error occured while reading file.";
inline constexpr char error3ds_creating_database[] = "Error occured while creating database.";
inline constexpr char error3ds_reading_database[] = "Error occured while reading database.";
inline constexpr char error3ds_writing_database[] = "Error occured while writing database.";
inline constexpr char error3ds_writing_file[] = "Error occured while writing file.";
inline constexpr char error3ds_string_too_long[] =
    "String encountered in file structure or as an argument was longer than expected.\r"
    "Possibly caused by an uninitialed pointer corrupt file or database.";
inline constexpr char error3ds_get_fail[] = "Failed to get new data from database.";
inline constexpr char error3ds_put_fail[] = "Failed to add new data to the database.";
inline constexpr char error3ds_invalid_index[] = "Invalid index %d.";
// Not of the table: what the import says of a stream that holds no 3D Studio database.
inline constexpr char error3ds_not_3ds_file[] = "Not a 3D Studio file.";
// Not of the table either: a file that holds more than the bounds of tree.h, formatted with
// the number it holds and the bound.
inline constexpr char error3ds_too_many_chunks[] = "Too many chunks: the model has %d chunks, at most %d can be loaded";
inline constexpr char error3ds_too_many_objects[] =
    "Too many objects: the model has %d objects, at most %d can be loaded";
inline constexpr char error3ds_too_many_materials[] =
    "Too many materials: the model has %d materials, at most %d can be loaded";
inline constexpr char error3ds_too_many_nodes[] =
    "Too many keyframer nodes: the model has %d keyframer nodes, at most %d can be loaded";
inline constexpr char error3ds_too_many_material_groups[] =
    "Too many material groups: the model has %d material groups, at most %d can be loaded";
// Formatted with the chunk's tag name, the bytes its array runs past the chunk's end and the
// chunk's length.
inline constexpr char error3ds_array_past_chunk[] =
    "Array past its chunk: the model has a %s chunk whose array runs %d bytes past its end, at most %d can be loaded";

// Throws E3DSError with Msg, one of the texts above.
[[noreturn]] void Raise3DS(const std::string& msg);
// Throws E3DSError with Msg formatted printf-style (error3ds_invalid_index and an int, the
// error3ds_too_many_ texts and two ints, error3ds_array_past_chunk a name and two ints).
[[noreturn]] void Raise3DSFmt(const char* msg, ...);

}  // namespace pictorra
