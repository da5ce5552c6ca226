#pragma once

// Registers the call window's types with QML. The front controller calls it
// once, before it loads any QML:
//   "zemvoapp.interfaces" 1.0: CallParticipantsModel, CallParticipantsModelItem,
//     SortedCallParticipantsModel, InCallNotificationMgr (not creatable; their
//     enums only);
//   "zemvoapp.models" 1.0: SortedCallParticipantsModel;
//   "NPLVideoWindow" 1.0: NPLVideoWindow; "YuvVideoItem" 1.0: YuvVideoItem.
void registerCallWindowQmlTypes();
