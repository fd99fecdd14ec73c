// The ISO 9660 structures (ECMA-119) by their field offsets: the volume
// descriptors, directory records and path table records, shared by the
// formatter and the verifier's reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plovdek {

namespace iso {

// Primary volume descriptor, ECMA-119 8.4.
namespace pvd {
constexpr size_t VOLUME_DESCRIPTOR_TYPE = 0;
constexpr size_t STANDARD_IDENTIFIER = 1;
constexpr size_t VOLUME_DESCRIPTOR_VERSION = 6;
constexpr size_t SYSTEM_IDENTIFIER = 8;
constexpr size_t VOLUME_IDENTIFIER = 40;
constexpr size_t VOLUME_SPACE_SIZE = 80;
constexpr size_t VOLUME_SET_SIZE = 120;
constexpr size_t VOLUME_SEQUENCE_NUMBER = 124;
constexpr size_t LOGICAL_BLOCK_SIZE = 128;
constexpr size_t PATH_TABLE_SIZE = 132;
constexpr size_t TYPE_L_PATH_TABLE = 140;
constexpr size_t OPTIONAL_TYPE_L_PATH_TABLE = 144;
constexpr size_t TYPE_M_PATH_TABLE = 148;
constexpr size_t OPTIONAL_TYPE_M_PATH_TABLE = 152;
constexpr size_t ROOT_DIRECTORY_RECORD = 156;
constexpr size_t VOLUME_SET_IDENTIFIER = 190;
constexpr size_t PUBLISHER_IDENTIFIER = 318;
constexpr size_t DATA_PREPARER_IDENTIFIER = 446;
constexpr size_t APPLICATION_IDENTIFIER = 574;
constexpr size_t COPYRIGHT_FILE_IDENTIFIER = 702;
constexpr size_t ABSTRACT_FILE_IDENTIFIER = 739;
constexpr size_t BIBLIOGRAPHIC_FILE_IDENTIFIER = 776;
constexpr size_t VOLUME_CREATION_DATE = 813;
constexpr size_t VOLUME_MODIFICATION_DATE = 830;
constexpr size_t VOLUME_EXPIRATION_DATE = 847;
constexpr size_t VOLUME_EFFECTIVE_DATE = 864;
constexpr size_t FILE_STRUCTURE_VERSION = 881;
constexpr size_t kIdentifierSize = 32;
constexpr size_t kLongIdentifierSize = 128;
constexpr size_t kFileIdentifierSize = 37;
constexpr size_t kRootRecordSize = 34;
static_assert(VOLUME_SET_IDENTIFIER == ROOT_DIRECTORY_RECORD + kRootRecordSize);
}  // namespace pvd

// Volume descriptor types, ECMA-119 8.1.1.
constexpr uint8_t kPrimaryDescriptorType = 1;
constexpr uint8_t kSetTerminatorType = 255;
constexpr std::string_view kStandardIdentifier = "CD001";

// Directory record, ECMA-119 9.1.
namespace dr {
constexpr size_t LENGTH_OF_DIRECTORY_RECORD = 0;
constexpr size_t EXTENDED_ATTRIBUTE_RECORD_LENGTH = 1;
constexpr size_t LOCATION_OF_EXTENT = 2;
constexpr size_t DATA_LENGTH = 10;
constexpr size_t RECORDING_DATE_AND_TIME = 18;
constexpr size_t FILE_FLAGS = 25;
constexpr size_t FILE_UNIT_SIZE = 26;
constexpr size_t INTERLEAVE_GAP_SIZE = 27;
constexpr size_t VOLUME_SEQUENCE_NUMBER = 28;
constexpr size_t LENGTH_OF_FILE_IDENTIFIER = 32;
constexpr size_t FILE_IDENTIFIER = 33;
constexpr uint8_t kDirectoryFlag = 2;
constexpr uint8_t kSelfIdentifier = 0x00;
constexpr uint8_t kParentIdentifier = 0x01;
}  // namespace dr

// Path table record, ECMA-119 9.4.
namespace pt {
constexpr size_t LENGTH_OF_DIRECTORY_IDENTIFIER = 0;
constexpr size_t EXTENDED_ATTRIBUTE_RECORD_LENGTH = 1;
constexpr size_t LOCATION_OF_EXTENT = 2;
constexpr size_t PARENT_DIRECTORY_NUMBER = 6;
constexpr size_t DIRECTORY_IDENTIFIER = 8;
}  // namespace pt

}  // namespace iso

}  // namespace plovdek
