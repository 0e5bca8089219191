/*
 * Measures the room a file holds beyond its last needed block. RoomPastEnd takes the size from
 * fstat and the held room from EndOfExtents, falling back on the block count when the extent query
 * fails.
 */
#include "support/file_room.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace testing_support {
namespace {

// With a granule of 4096, 0 stays 0, 5 becomes 4096 and 4097 becomes 8192.
int64_t RoundUp(int64_t value, int64_t granule) { return (value + granule - 1) / granule * granule; }

// The end of the file's last extent, or nothing where the file system does
// not report extents.
std::optional<int64_t> EndOfExtents(int fd) {
  constexpr unsigned kExtentsPerCall = 64;
  // The extent array follows the fiemap header in the same buffer, so both are allocated together.
  std::vector<char> room(sizeof(fiemap) + kExtentsPerCall * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(room.data());
  int64_t end = 0;
  uint64_t start = 0;
  while (true) {
    std::fill(room.begin(), room.end(), 0);
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_extent_count = kExtentsPerCall;
    if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) return std::nullopt;
    if (map->fm_mapped_extents == 0) return end;
    bool last = false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& extent = map->fm_extents[i];
      end = std::max(end, static_cast<int64_t>(extent.fe_logical + extent.fe_length));
      // The next query starts where this extent ends, so files with more than 64 extents are read
      // in batches.
      start = extent.fe_logical + extent.fe_length;
      last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0;
    }
    if (last) return end;
  }
}

}  // namespace

std::optional<int64_t> RoomPastEnd(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  const bool known = fstat(fd, &info) == 0;
  const std::optional<int64_t> extents_end = known ? EndOfExtents(fd) : std::nullopt;
  close(fd);
  if (!known) return std::nullopt;
  const int64_t needed = RoundUp(info.st_size, info.st_blksize);
  // st_blocks counts units of 512 bytes, whatever st_blksize says.
  const int64_t held = extents_end ? *extents_end : static_cast<int64_t>(info.st_blocks) * 512;
  return std::max<int64_t>(0, held - needed);
}

}  // namespace testing_support
