#pragma once
// A storage cap over the program's own files: the snapshots in the pictures folder and the videos
// in the videos folder, named as the program names them, the oldest removed first until their
// total fits. Files of other programs or the user's, links, folders and names that only resemble
// ours are never touched. Plain C++ (POSIX listing in storage_cap.cpp); any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace pixmora {

// "Camera Capture_00000000.png", "Camera Capture motion_00000012.jpg" (".png", ".jpg", ".bmp";
// 8 digits or more: the counter grows past 8 digits when they are used up).
bool IsOwnSnapshotName(const std::string& name);
// "output_0000000.mp4", "output_motion_0000003.mjpeg" (7 digits or more).
bool IsOwnVideoName(const std::string& name);

struct OwnFile {
    std::string path;
    uint64_t bytes = 0;
    int64_t modifiedNs = 0; // last change, nanoseconds since the epoch
};

// The regular files (no link is followed) in picturesFolder named as snapshots and in
// videosFolder named as videos; one folder given twice is listed once. A folder that cannot be
// read adds nothing.
std::vector<OwnFile> ListOwnFiles(const std::string& picturesFolder,
                                  const std::string& videosFolder);

// Which files to remove so that the rest total at most capBytes: the oldest first (ties by
// name), never the file named keep (the one just made: removing it would only lose it). Indices
// into files.
std::vector<size_t> FilesOverCap(const std::vector<OwnFile>& files, uint64_t capBytes,
                                 const std::string& keep);

struct CapResult {
    std::vector<std::string> removed;
    std::string error; // the first removal that failed; empty when all went
};

// Lists, chooses and removes (ListOwnFiles, FilesOverCap).
CapResult EnforceStorageCap(const std::string& picturesFolder, const std::string& videosFolder,
                            uint64_t capBytes, const std::string& keep);

} // namespace pixmora
