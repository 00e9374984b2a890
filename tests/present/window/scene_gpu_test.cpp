// The scene GPU layer's upload buffer and pass rules.
#include "present/scene_gpu.h"

#include <gtest/gtest.h>

#include <vector>

#include "gl_context.h"

namespace present_test {
namespace {

TEST(SceneGpu, UploadBufferStartsAtOneMebibyteAndGrowsToExactSizes) {
    GlContext gl;
    ASSERT_TRUE(gl.ok());
    scene_gpu_t* g = scene_gpu_create(gl.device());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(scene_gpu_upload_capacity(g), 0u);
    std::vector<uint16_t> small(320 * 200, 0x105);
    scene_gpu_texture_t* t = scene_gpu_texture(g, SCENE_TEX_INDEX, 320, 200, small.data(), 640);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(scene_gpu_upload_capacity(g), 1048576u);
    std::vector<uint32_t> big(1024 * 512, 0x00112233);
    scene_gpu_texture_t* target = scene_gpu_texture(g, SCENE_TEX_TARGET, 1024, 512, nullptr, 0);
    ASSERT_NE(target, nullptr);
    scene_gpu_upload(g, target, big.data(), 4096);
    EXPECT_EQ(scene_gpu_upload_capacity(g), 2097152u);
    scene_gpu_upload(g, t, small.data(), 640);
    EXPECT_EQ(scene_gpu_upload_capacity(g), 2097152u);
    // A draw without an open pass does nothing; the upload shows in the read-back with the
    // top byte cleared, and no pass stays open.
    SceneDraw b{};
    scene_gpu_draw(g, SCENE_PIPE_SCENE, &b, t, t, t, nullptr);
    std::vector<uint32_t> out(1024 * 512, 0xFFFFFFFF);
    ASSERT_EQ(scene_gpu_readback(g, target, 1024, 512, out.data()), 1);
    EXPECT_EQ(out[0], 0x00112233u);
    EXPECT_EQ(out[1024 * 512 - 1], 0x00112233u);
    scene_gpu_release(g, &t);
    EXPECT_EQ(t, nullptr);
    scene_gpu_release(g, &t);  // already none
    scene_gpu_release(g, &target);
    scene_gpu_destroy(g);
    scene_gpu_destroy(nullptr);
    EXPECT_EQ(scene_gpu_create(nullptr), nullptr);
}

}  // namespace
}  // namespace present_test
