// Graphics-card selection: the cards the Vulkan loader reports, with unique labels, and
// steering the drivers to the chosen card through their selection variables.
#pragma once

#include <cstdint>

struct mb_gpu_info_t {
    char name[128];
    uint32_t vendor_id;
    uint32_t device_id;
    uint32_t driver_version;
    uint32_t api_version;
    uint64_t device_local_bytes;
    int32_t is_cpu;
};

struct mb_gpu_entry_t {
    char name[128];
    char label[144];
};

int mb_gpu_list(mb_gpu_entry_t* entries, int capacity);
// Steers the drivers to the card the label resolves to. It changes the process
// environment, so it acts only while the process has a single thread: the session host
// calls it at start, before the game thread exists. Later calls set nothing.
void mb_gpu_prepare(const char* label, char* label_out, int size);
void mb_gpu_driver(const char* label, char* out, int size);
uint64_t mb_gpu_memory_mb(const char* label);
void mb_gpu_assign_labels(mb_gpu_entry_t* entries, int count);
int mb_gpu_resolve(const mb_gpu_entry_t* entries, int count, const char* label);
int mb_gpu_find(const mb_gpu_entry_t* entries, int count, const char* text);

// The label the last mb_gpu_prepare resolved (empty when none); the GPU path logs it.
const char* mb_gpu_selected_label();
// The loader library opened for each query ("libvulkan.so.1"); tests point it elsewhere.
void mb_gpu_set_loader(const char* path);
// Number of threads the process runs (from /proc/self/task); 0 when unknown.
int mb_process_threads();
