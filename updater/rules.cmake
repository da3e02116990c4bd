# Release reply, versions, dates, bundle type, platform resolution, settings.
