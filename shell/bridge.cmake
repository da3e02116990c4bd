# Script bridge: dispatcher, grants, resources, channels.
