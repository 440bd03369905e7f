// The test library's own translation unit: everything in it comes from app_core, linked whole.
