#pragma once
namespace sound {
void speech_start_structures_init();
}
