/*
 * Builds the worker thread named "Protocol Thread" and keeps the link and image pointers.
 */
#include "protocol/ProtocolBaseClass.h"

ProtocolBaseClass::ProtocolBaseClass (InterfaceBaseClass* linkToUse, FirmwareImage* imageToUse)
    : juce::Thread ("Protocol Thread"), link (linkToUse), image (imageToUse)
{
}

ProtocolBaseClass::~ProtocolBaseClass() = default;
