#include "game/sound/speech_session.h"
namespace sound {
void speech_start_structures_init() {}
}
