// Header layers drawn into a real Dear ImGui draw list.
#include <gtest/gtest.h>

#include "launcher/qrv/launcher.h"

namespace mbtest {
namespace {

class Layers : public ::testing::Test {
   protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        // Without a file name Dear ImGui neither loads nor writes its settings file, so a run
        // leaves nothing behind and does not depend on an earlier one.
        io.IniFilename = nullptr;
        unsigned char* pixels;
        int w, h;
        // Fetching the pixels builds the font atlas, which has to exist before NewFrame when no
        // renderer backend does it. The pixels themselves are not needed.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        ImGui::Begin("layers");
    }
    void TearDown() override {
        // The window and the frame opened in SetUp are closed in reverse order before the context
        // goes; nothing is rendered.
        ImGui::End();
        ImGui::EndFrame();
        ImGui::DestroyContext();
    }
    // Runs the layer into a fresh list and returns that list's vertices.
    ImVector<ImDrawVert> Draw(const qrv::HeaderLayer& layer, float time) {
        // The list takes its shared data from the current context and needs the reset and a clip
        // rectangle before it can accept shapes. The vertices are copied out on return, since the
        // list ends with this call.
        ImDrawList list(ImGui::GetDrawListSharedData());
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        layer(qrv::HeaderContext{&list, ImVec2(0, 0), ImVec2(640, 120), time, 1.0f, nullptr});
        return list.VtxBuffer;
    }
};

TEST_F(Layers, StarsStayInPlaceAndOnlyTwinkle) {
    qrv::HeaderLayer stars = [](const qrv::HeaderContext& ctx) {
        qrv::headers::DrawStarfield(ctx, 40, 7);
    };
    // Both draws use the same arguments at different times, so a change in position could come
    // only from the time or from state kept between calls.
    const ImVector<ImDrawVert> a = Draw(stars, 0.0f), b = Draw(stars, 3.7f);
    // The loop indexes both lists by one counter, so unequal sizes must end the test here.
    ASSERT_EQ(a.Size, b.Size);
    ASSERT_GT(a.Size, 0);
    bool twinkled = false;
    for (int i = 0; i < a.Size; ++i) {
        EXPECT_EQ(a[i].pos.x, b[i].pos.x);
        EXPECT_EQ(a[i].pos.y, b[i].pos.y);
        // Dear ImGui's default colour packing keeps alpha in the top byte.
        const unsigned alpha = b[i].col >> 24;
        if (alpha != 0) {  // anti-aliasing fringe vertices are fully transparent
            EXPECT_GE(alpha, 20u);
            EXPECT_LE(alpha, 200u);
        }
        twinkled = twinkled || a[i].col != b[i].col;
        // The header spans 0 to 640; the 3 pixels of slack allow for the radius and soft edge of a
        // star centred near the border.
        EXPECT_GE(a[i].pos.x, -3.0f);
        EXPECT_LE(a[i].pos.x, 643.0f);
    }
    EXPECT_TRUE(twinkled);
}

TEST_F(Layers, PlainSpaceIsOnlyTheGradientAndEmptyLayersDrawNothing) {
    // Four vertices make one rectangle, so a count of 4 means that the gradient alone was drawn.
    EXPECT_EQ(Draw(qrv::headers::Space({ImVec4(1, 1, 1, 1), 0, false}), 0).Size, 4);
    EXPECT_GT(Draw(qrv::headers::Space({ImVec4(1, 0.5f, 0.2f, 1), 10, true}), 0).Size, 4);
    EXPECT_EQ(Draw(qrv::headers::Layers({}), 0).Size, 0);
    // A null entry in the list of layers is skipped, and the layers after it are still drawn.
    EXPECT_EQ(Draw(qrv::headers::Layers({nullptr, qrv::headers::Gradient(0xFF000001, 0xFF000002,
                                                                         0xFF000003, 0xFF000004)}),
                   0)
                  .Size,
              4);
    ImTextureID none = nullptr;
    const float aspect = 8.0f;
    // The texture is handed over by address. A null texture behind the address and a null address
    // both count as having no image: the fallback layer is drawn if there is one, otherwise
    // nothing.
    EXPECT_EQ(Draw(qrv::headers::Image(&none, &aspect, 0, nullptr), 0).Size, 0);
    EXPECT_EQ(Draw(qrv::headers::Image(
                       nullptr, &aspect, 0,
                       qrv::headers::Gradient(0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004)),
                   0)
                  .Size,
              4);
}

TEST_F(Layers, ImageShowsThePartFromTheTop) {
    int texture = 0;
    // The address of a local variable serves as a texture id that is not null; nothing is
    // rendered, so it is never used as a texture.
    ImTextureID id = &texture;
    const float aspect = 16.0f;  // at 640 x 120 the image shows 3 of its heights: all of it
    const ImVector<ImDrawVert> v = Draw(qrv::headers::Image(&id, &aspect, 0.9f, nullptr), 0);
    ASSERT_EQ(v.Size, 4);
    float v_max = 0;
    for (const ImDrawVert& p : v) v_max = std::max(v_max, p.uv.y);
    // The image is 640 / 16 = 40 high, so a header of 120 could show three of them. Starting at
    // 0.9, that would run far past the end, and the coordinate has to stop at 1.
    EXPECT_FLOAT_EQ(v_max, 1.0f);  // at most the bottom tenth, up to the image's end
}

}  // namespace
}  // namespace mbtest
